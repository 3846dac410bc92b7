#pragma once
// Where each setting stands in ZANDRELL.CFG, and what the line is called
// when it is shown or reported. The reader, the writer and the check all
// place the settings by these numbers.

#include <cstddef>
#include <string>

namespace zandrell {

// Line numbers, counting from 1.
namespace config_line {
inline constexpr int first_line = 1;
inline constexpr int netmail_dir = 2;
inline constexpr int queue_dir = 3;
inline constexpr int attach_source_dir = 4;
inline constexpr int attach_target_dir = 5;
inline constexpr int include_non_local = 6;
inline constexpr int default_zone = 7;
inline constexpr int first_address = 8;
}  // namespace config_line

enum class AddressPart { zone = 0, net = 1, node = 2 };

// The line of one part of own address `entry` (0 to 9).
constexpr int address_line(std::size_t entry, AddressPart part) {
  return config_line::first_address + 3 * static_cast<int>(entry) + static_cast<int>(part);
}

// The name of line `line` (1 to 37): "netmail directory", "address 3 net", ...
std::string configuration_line_name(int line);

// The text line 6 holds for the switch: exactly "Y" turns it on.
inline constexpr char non_local_on[] = "Y";
inline constexpr char non_local_off[] = "N";

}  // namespace zandrell
