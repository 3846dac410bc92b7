#include "support/scratch_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zandrell::testing {

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zandrell-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Read-only files and directories must not keep the scratch tree alive.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::at(std::string_view relative) const {
  std::string native(relative);
  std::replace(native.begin(), native.end(), '\\', '/');
  return path_ / native;
}

void ScratchDirectory::write(std::string_view relative, std::string_view bytes) const {
  std::filesystem::path file = at(relative);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ScratchDirectory::read(std::string_view relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + at(relative).string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::exists(std::string_view relative) const { return std::filesystem::exists(at(relative)); }

void ScratchDirectory::make_directory(std::string_view relative) const {
  std::filesystem::create_directories(at(relative));
}

std::vector<std::string> ScratchDirectory::names(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(at(relative)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> ScratchDirectory::snapshot() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), path_).string();
    files.emplace_back(relative, read(relative));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zandrell::testing
