#include "result_check.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

namespace zandrell::bench {
namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::set<std::string> names_in(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

class Problems {
 public:
  void add(std::string problem) {
    if (list_.size() < 10) list_.push_back(std::move(problem));
    else if (list_.size() == 10) list_.push_back("(and more)");
  }
  std::vector<std::string> list() && { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

}  // namespace

std::vector<std::string> check_result(const std::filesystem::path& root, const ExpectedRun& expected, int exit_code) {
  Problems problems;
  if (exit_code != expected.exit_code)
    problems.add("exit code " + std::to_string(exit_code) + ", expected " + std::to_string(expected.exit_code));

  std::set<std::string> netmail = names_in(root / "NETMAIL");
  for (const std::string& name : expected.taken)
    if (netmail.count(name)) problems.add("taken message not deleted: " + name);
  for (const auto& [name, size] : expected.kept) {
    struct stat st;
    if (::stat((root / "NETMAIL" / name).c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size)
      problems.add("skipped message missing or changed: " + name);
  }
  if (netmail.size() != expected.kept.size())
    problems.add(std::to_string(netmail.size()) + " files left in NETMAIL, expected " + std::to_string(expected.kept.size()));

  std::set<std::string> queue = names_in(root / "QUEUE");
  if (queue.size() != expected.queue_files.size())
    problems.add(std::to_string(queue.size()) + " queue files, expected " + std::to_string(expected.queue_files.size()));
  std::size_t lines = 0;
  for (const auto& [name, bytes] : expected.queue_files) {
    std::string written = contents(root / "QUEUE" / name);
    lines += count_of(written, "\r\n");
    if (written != bytes) problems.add("queue file " + name + " differs from the expected entries");
  }
  if (lines != expected.attached_files)
    problems.add(std::to_string(lines) + " entry lines, expected " + std::to_string(expected.attached_files));

  for (const auto& [name, size] : expected.tic_copies) {
    struct stat copy, source;
    if (::stat((root / "TICOUT" / name).c_str(), &copy) != 0 || static_cast<std::uint64_t>(copy.st_size) != size)
      problems.add("TIC copy missing or of the wrong size: " + name);
    else if (::stat((root / "TICIN" / name).c_str(), &source) != 0 || copy.st_mtim.tv_sec != source.st_mtim.tv_sec)
      problems.add("TIC copy without its source's time: " + name);
  }
  if (names_in(root / "TICOUT").size() != expected.tic_copies.size())
    problems.add("TICOUT holds other files than the copies");

  std::string log = contents(root / "ZANDRELL.LOG");
  if (count_of(log, "\r\n") != expected.log_lines)
    problems.add(std::to_string(count_of(log, "\r\n")) + " log lines, expected " + std::to_string(expected.log_lines));
  if (log.find("ERROR") != std::string::npos) problems.add("the log reports an ERROR");
  return std::move(problems).list();
}

}  // namespace zandrell::bench
