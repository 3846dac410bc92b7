#pragma once
// The configuration of a run, read once from ZANDRELL.CFG and then only read.

#include <array>
#include <cstdint>
#include <string>

namespace zandrell {

// One of the system's own addresses (lines 8 to 37, three lines each).
struct OwnAddress {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::string zone_text, net_text, node_text;  // the lines as read
  friend bool operator==(const OwnAddress&, const OwnAddress&) = default;
};

// The 37 lines of ZANDRELL.CFG, in file order. Texts are kept exactly as
// read. Directory texts are prefixes: names are joined to them by plain
// concatenation, so each ends in "\" (or is empty for the current one).
struct Settings {
  std::string first_line;         // line 1: kept, not used
  std::string netmail_dir;        // line 2
  std::string queue_dir;          // line 3
  std::string attach_source_dir;  // line 4
  std::string attach_target_dir;  // line 5
  bool include_non_local = false; // line 6 is exactly "Y"
  std::string default_zone;       // line 7: converted wherever it is needed
  std::array<OwnAddress, 10> own_addresses;  // entry 0 is the main address
  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr int configuration_line_count = 37;
inline constexpr char configuration_file_name[] = "ZANDRELL.CFG";

}  // namespace zandrell
