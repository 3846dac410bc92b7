#pragma once
// The second half of taking a message: deleting its stored message file.

#include "log/activity_log.h"
#include "intake/message_table.h"
#include "platform/platform.h"

namespace zandrell {

// Deletes the stored message of every queued row (rows 1 to taken_count()
// with a queue name). Called only when every queue entry, and every copy
// they name, is on stable storage. A file that cannot be deleted gets the
// stamped line "ERROR.  CANNOT DELETE " + its path in upper case and the
// run goes on; a file already gone is passed over.
void delete_taken_messages(Platform& platform, ActivityLog& log, const MessageTable& table);

}  // namespace zandrell
