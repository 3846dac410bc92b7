#pragma once
// Naming the queue files, and splitting a subject into attached files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/activity_log.h"
#include "intake/message_table.h"
#include "intake/queue_file_name.h"

namespace zandrell {

// Whether every row has a queue name (`queue_file_name`, which the queue
// phase asks again of each row). The reading pass takes no message whose
// destination cannot be named; should a table hold such a row all the
// same, it is not queued (its message stays) and gets the stamped line
// "ERROR.  CANNOT QUEUE " + its message path in upper case.
void make_queue_names(const MessageTable& table, ActivityLog& log);

// The pieces of `subject` cut at every blank: b blanks give b + 1 pieces,
// empty ones included.
std::vector<std::string> split_subject(std::string_view subject);

// The queue naming phase. With no row taken: "No Messages to Process" and
// false (the run ends with exit code 1). Otherwise make_queue_names, and
// true.
bool name_queue_files(const MessageTable& table, ActivityLog& log);

}  // namespace zandrell
