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

// Every row's queue name (`queue_file_name`). The reading pass takes no
// message whose destination cannot be named; should a table hold such a
// row all the same, it keeps an empty `queue_name` (it is not queued and
// its message stays) and gets the stamped line "ERROR.  CANNOT QUEUE " +
// its message path in upper case.
void make_queue_names(MessageTable& table, ActivityLog& log);

// The pieces of `subject` cut at every blank: b blanks give b + 1 pieces,
// empty ones included.
std::vector<std::string> split_subject(std::string_view subject);

// The queue naming phase. With no row taken: "No Messages to Process" and
// false (the run ends with exit code 1). Otherwise names every row and
// returns true.
bool name_queue_files(MessageTable& table, ActivityLog& log);

}  // namespace zandrell
