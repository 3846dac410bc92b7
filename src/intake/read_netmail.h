#pragma once
// The reading pass over the netmail directory.

#include <cstddef>

#include "config/settings.h"
#include "log/activity_log.h"
#include "intake/message_table.h"
#include "platform/platform.h"

namespace zandrell {

// Reports "Reading Netmail Messages", then reads every stored message of
// `settings.netmail_dir` in the order the search gives them and takes the
// local, unsent file attaches whose text holds nothing but control lines.
// Returns the table sized for `message_count`, rows 1 to taken_count() the
// taken messages. Deletes nothing: a taken message's file is deleted by
// `delete_taken_messages` once its queue entries are safe. A message that
// cannot be handled stays and gets its own stamped ERROR line:
// "ERROR.  BAD MESSAGE " (length), "ERROR.  CANNOT DELETE " (read-only),
// "ERROR.  CANNOT QUEUE " (a number beyond 32 bits), then its path in
// upper case.
MessageTable read_netmail(Platform& platform, const Settings& settings, ActivityLog& log,
                          std::size_t message_count);

}  // namespace zandrell
