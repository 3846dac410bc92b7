#pragma once
// Reading the configuration file.

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace zandrell {

// Reads ZANDRELL.CFG from the current directory: lines 1 to 7, then the
// ten own addresses (zone, net, node lines each); anything after line 37
// is never read. The file is closed before the numbers are converted.
// Throws `Failure`: 53 when the file is gone, 62 when it has fewer than 37
// lines, 6 when an address number lies outside -32768 to 32767.
Settings read_settings(Platform& platform);

// The lines of ZANDRELL.CFG in the current directory exactly as
// `read_settings` takes them: at most 37, fewer when the file ends early
// (a short file is not a failure here). The file is closed on return.
// nullopt when there is no such file.
std::optional<std::vector<std::string>> read_configuration_lines(Platform& platform);

// `base` with the texts of `lines` (line 1 first) put in their fields and
// line 6 turned into the switch; a line past the end of `lines` leaves its
// field as in `base`. The address numbers are not touched: converting
// them is the caller's step.
Settings settings_from_lines(const std::vector<std::string>& lines, Settings base);

}  // namespace zandrell
