#include "syscall_count.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zandrell::bench {

SyscallCount count_syscalls(const std::string& strace_path, const std::string& program,
                            const std::filesystem::path& directory, const std::filesystem::path& summary_file) {
  ChildCost cost = run_child({strace_path, "-f", "-c", "-o", summary_file.string(), "--", program}, directory);
  std::ifstream in(summary_file);
  std::stringstream text;
  text << in.rdbuf();
  SyscallCount count = parse_strace_summary(text.str());
  count.cost = cost;
  return count;
}

SyscallCount parse_strace_summary(const std::string& text) {
  // Rows: "% time  seconds  usecs/call  calls  [errors]  syscall"; the
  // calls are always the fourth column, the name the last.
  SyscallCount count;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() < 5 || words[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    std::uint64_t calls = std::stoull(words[3]);
    if (words.back() == "total")
      count.total = calls;
    else
      count.by_call.emplace_back(words.back(), calls);
  }
  std::stable_sort(count.by_call.begin(), count.by_call.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return count;
}

}  // namespace zandrell::bench
