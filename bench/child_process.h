#pragma once
// Runs a program as a child process and measures what it cost.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zandrell::bench {

struct ChildCost {
  int exit_code = -1;     // 128 + signal when killed
  double wall_seconds = 0;
  double user_seconds = 0;
  double system_seconds = 0;
  double peak_rss_mib = 0;  // the child's own peak resident set
};

// Runs `argv` (argv[0] looked up in PATH when it has no "/") in
// `directory`, stdin and stdout on /dev/null, stderr inherited, and waits
// for it. `environment` holds NAME=VALUE words that replace or add to the
// benchmark's own. Throws std::runtime_error when it cannot be started. An
// exit code of 127 means the program was not found.
ChildCost run_child(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                    const std::vector<std::string>& environment = {});

// run_child starts this program again with `measure_word` and the child's
// argv; main hands those runs to measure_child_main, which starts the
// child, waits for it and reports its cost to run_child.
inline constexpr char measure_word[] = "--measure-child";
int measure_child_main(char** argv);

// Runs `job` in a forked child in `directory`, stdin and stdout on
// /dev/null, and waits for it; the child's exit code is what `job`
// returns (3 when it throws). The peak resident set is not the job's own
// (the child starts with the parent's pages) and is given as 0.
ChildCost run_forked(const std::function<int()>& job, const std::filesystem::path& directory);

// The full path of `name` found in PATH, or empty.
std::string find_in_path(const std::string& name);

}  // namespace zandrell::bench
