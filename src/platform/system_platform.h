#pragma once
// The platform of the system the program was built for.

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zandrell {

// `arguments` are the command-line words after the program name.
// `working_directory` is where relative paths are found: empty for the
// process's current directory (the programs), a scratch directory in tests.
std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments,
                                               std::string working_directory = {});

// True when the process's standard input is a terminal someone types at.
bool standard_input_is_terminal();

}  // namespace zandrell
