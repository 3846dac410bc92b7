#pragma once
// System calls of one run, counted by strace.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace zandrell::bench {

struct SyscallCount {
  ChildCost cost;  // of the traced run: not a timing figure; the peak RSS is the program's or strace's
  std::uint64_t total = 0;
  std::vector<std::pair<std::string, std::uint64_t>> by_call;  // most frequent first
};

// Runs `program` in `directory` under `strace -f -c` (strace at
// `strace_path`) and reads the summary it writes to `summary_file`.
SyscallCount count_syscalls(const std::string& strace_path, const std::string& program,
                            const std::filesystem::path& directory, const std::filesystem::path& summary_file);

// The counts of an strace -c summary table.
SyscallCount parse_strace_summary(const std::string& text);

}  // namespace zandrell::bench
