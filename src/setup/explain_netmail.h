#pragma once
// "Why was my message not sent?": what zandrell would do with each stored
// message, worked out by the same code that does it, changing nothing.

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace zandrell {

struct NetmailExplanation {
  std::vector<std::string> lines;
  // A line says that a run would stop (with its fatal report) on what it
  // found: a directory or a queue file the run could not get at.
  bool run_stops = false;
};

// One line per stored message of `settings.netmail_dir`, in the order a run
// meets them: the file name, then either the queue file and the entry lines
// the message would become (with the copy a TIC file would get), or the rule
// that keeps it in the netmail directory, in plain words. Where a run would
// stop on the message's files, the line says so after them, as
// `zrsetup --check` says it: a TIC file's copy whose target directory the
// run cannot make files in ("not copied: ..."), a queue file it cannot
// write, or the queue directory it cannot make one in ("; not queued:
// ..."). Each control byte of a line (a file name may hold any) is shown
// as "?", as in the log (see `printable`).
// When the search finds no stored message, one line saying why: the
// directory searched does not exist or cannot be listed (a run stops
// there), the setting lacks its trailing separator while the directory of
// that name holds messages, or no file matches.
// Reads the messages and searches for the TIC sources; writes, creates and
// deletes nothing.
NetmailExplanation explain_netmail(Platform& platform, const Settings& settings);

}  // namespace zandrell
