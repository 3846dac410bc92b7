#pragma once
// The tools some tests run beside the program (strace, faketime), found
// as a shell finds them.

#include <string>

namespace zandrell::testing {

// The path of the executable `name` on PATH; empty when it is not there.
std::string find_on_path(const std::string& name);

}  // namespace zandrell::testing
