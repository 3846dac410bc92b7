#pragma once
// Whether a run did its whole job: a fast wrong run must not pass.

#include <filesystem>
#include <string>
#include <vector>

#include "netmail_tree.h"

namespace zandrell::bench {

// The differences between the tree below `root` after a run that ended
// with `exit_code` and what `expected` says a correct run leaves: every
// taken message deleted, every other one untouched, every queue file
// byte for byte, every TIC copy with its source's size and time, one log
// line per report. Empty when the run was right.
std::vector<std::string> check_result(const std::filesystem::path& root, const ExpectedRun& expected, int exit_code);

}  // namespace zandrell::bench
