#pragma once
// "Why was my message not sent?": what zandrell would do with each stored
// message, worked out by the same code that does it, changing nothing.

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace zandrell {

// One line per stored message of `settings.netmail_dir`, in the order a run
// meets them: the file name, then either the queue file and the entry lines
// the message would become (with the copy a TIC file would get), or the rule
// that keeps it in the netmail directory, in plain words; each control byte
// of a line (a file name may hold any) shown as "?", as in the log (see
// `printable`). Reads the messages and searches for the TIC sources;
// writes, creates and deletes nothing.
// A netmail directory that does not exist, or cannot be read, throws
// `Failure` at Place::list_netmail, as in a run.
std::vector<std::string> explain_netmail(Platform& platform, const Settings& settings);

}  // namespace zandrell
