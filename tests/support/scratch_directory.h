#pragma once
// A fresh directory for one test, removed with everything in it afterwards.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zandrell::testing {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `relative` may use "/" or "\" separators; parent directories are created.
  std::filesystem::path at(std::string_view relative) const;
  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  void make_directory(std::string_view relative) const;
  // The names in a directory (relative to the scratch root), sorted.
  std::vector<std::string> names(std::string_view relative = "") const;
  // Every file below the root with its bytes: a snapshot to compare.
  std::vector<std::pair<std::string, std::string>> snapshot() const;

 private:
  std::filesystem::path path_;
};

}  // namespace zandrell::testing
