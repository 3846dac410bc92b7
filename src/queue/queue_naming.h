#pragma once
// Naming the queue files, and splitting a subject into attached files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/activity_log.h"
#include "intake/message_table.h"

namespace zandrell {

// The three base-36 digits of n (0-9, A-Z, most significant first); nullopt
// for 46656 and above, which three digits cannot hold.
std::optional<std::string> base36_digits(std::uint16_t n);

// The queue file name of a destination: "Q-POINT." + the point's digits
// when `dest_point` is not 0, else "Q-" + zone + net + "." + node digits;
// nullopt when a number needed does not fit in three digits.
std::optional<std::string> queue_file_name(const MessageRow& row);

// Every row's queue name. A row whose name cannot be formed keeps an empty
// `queue_name` (it is not queued and its message stays) and gets the
// stamped line "ERROR.  CANNOT QUEUE " + its message path in upper case.
void make_queue_names(MessageTable& table, ActivityLog& log);

// The pieces of `subject` cut at every blank: b blanks give b + 1 pieces,
// empty ones included.
std::vector<std::string> split_subject(std::string_view subject);

// The queue naming phase. With no row taken: "No Messages to Process" and
// false (the run ends with exit code 1). Otherwise names every row and
// returns true.
bool name_queue_files(MessageTable& table, ActivityLog& log);

}  // namespace zandrell
