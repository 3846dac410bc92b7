#pragma once
// What `zrsetup --help` prints.

#include <string>

namespace zandrell {

// The whole help text, lines ended by "\n": what the program does, every
// option (from the option table), the order in which options combine,
// how the file is written, and the exit codes.
std::string setup_help_text();

}  // namespace zandrell
