#pragma once
// The name of a destination's queue file. The reading pass takes only a
// message whose destination can be named, and the queue phase names the
// rows with the same rule.

#include <cstdint>
#include <optional>
#include <string>

#include "intake/message_table.h"

namespace zandrell {

// The three base-36 digits of n (0-9, A-Z, most significant first); nullopt
// for 46656 and above, which three digits cannot hold.
std::optional<std::string> base36_digits(std::uint16_t n);

// The queue file name of a destination: "Q-POINT." + the point's digits
// when `dest_point` is not 0, else "Q-" + zone + net + "." + node digits;
// nullopt when a number needed does not fit in three digits.
std::optional<std::string> queue_file_name(const Routing& row);

}  // namespace zandrell
