#pragma once
// The second half of taking a message: deleting its stored message file.

#include "log/activity_log.h"
#include "intake/message_table.h"
#include "platform/platform.h"

namespace zandrell {

// Deletes the stored message of every queued row (rows 1 to taken_count()
// with a queue name). Called only when every queue entry, and every copy
// they name, is on stable storage. A file already gone is passed over. A
// file that is no longer the one read (rewritten or replaced since) stays
// as it is now. A file whose delete is refused is marked sent in place
// instead, after every other delete, so that no later run takes it again.
// Each one that stays gets the stamped line "ERROR.  CANNOT DELETE " + its
// path in upper case, marked or not, and the run goes on.
void delete_taken_messages(Platform& platform, ActivityLog& log, const MessageTable& table);

}  // namespace zandrell
