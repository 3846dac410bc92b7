#pragma once
// The stored messages of the netmail directory, and the reading pass over
// them.

#include <string>
#include <vector>

#include "config/settings.h"
#include "log/activity_log.h"
#include "intake/message_table.h"
#include "platform/platform.h"

namespace zandrell {

// The names of the stored messages (*.MSG ordinary files) in
// `netmail_dir`, in the order the search gives them. A run searches once:
// the count and the reading pass both work from this list. A directory
// that does not exist, or cannot be read, throws `Failure` (path not
// found, access refused) at Place::list_netmail: a typo in the setting
// or a share not mounted is said at once, never taken for no mail.
std::vector<std::string> find_stored_messages(Platform& platform, const std::string& netmail_dir);

// Reports "Reading Netmail Messages", then reads the stored messages
// `message_names` of `settings.netmail_dir` in their order and takes the
// local, unsent file attaches whose text holds nothing but control lines.
// Returns the table of the taken messages, which keeps their names:
// `message_names` goes with the pass. Deletes nothing: a taken message's
// file is deleted by
// `delete_taken_messages` once its queue entries are safe. A message that
// cannot be handled stays and gets its own stamped ERROR line:
// "ERROR.  BAD MESSAGE " (a name holding a "\" that would name another
// file, never opened; its length, a control byte in the subject, or a file
// that cannot be opened or read), "ERROR.  CANNOT DELETE " (one the run
// could not delete once queued: read-only, a directory or file system it
// may not write, another user's file in a sticky directory),
// "ERROR.  CANNOT QUEUE " (a number beyond 32 bits, or a destination
// without a queue file name), then its path in upper case, in the order
// the messages are read.
MessageTable read_netmail(Platform& platform, const Settings& settings, ActivityLog& log,
                          std::vector<std::string> message_names);

}  // namespace zandrell
