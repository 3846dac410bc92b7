#pragma once
// Reading the configuration file.

#include "config/settings.h"
#include "platform/platform.h"

namespace zandrell {

// Reads ZANDRELL.CFG from the current directory: lines 1 to 7, then the
// ten own addresses (zone, net, node lines each); anything after line 37
// is never read. The file is closed before the numbers are converted.
// Throws `Failure`: 53 when the file is gone, 62 when it has fewer than 37
// lines, 6 when an address number lies outside -32768 to 32767.
Settings read_settings(Platform& platform);

}  // namespace zandrell
