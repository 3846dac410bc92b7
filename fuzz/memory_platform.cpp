#include "memory_platform.h"

#include <algorithm>

#include "platform/path_rules.h"

namespace zandrell::fuzzing {
namespace {

// Bigger files than this are refused as a full disk: a fuzzed run must not
// exhaust memory by writing far past an end.
constexpr std::uint64_t largest_file = 4 * 1024 * 1024;

class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t length(Place) override { return bytes_->size(); }
  FileFacts facts(Place) override { return {bytes_->size(), false}; }
  std::string read_at(std::uint64_t offset, std::size_t size, Place) override {
    if (offset >= bytes_->size()) return "";
    return bytes_->substr(static_cast<std::size_t>(offset), size);
  }
  void write_at(std::uint64_t offset, std::string_view bytes, Place place) override {
    if (offset + bytes.size() > largest_file) throw Failure(failure::disk_full, place);
    std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (bytes_->size() < end) bytes_->resize(end, '\0');
    bytes_->replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
  }
  void flush_to_disk(Place) override {}
  std::optional<FileTime> modified_time() override { return FileTime{1}; }
  bool set_modified_time(FileTime) override { return true; }

 private:
  std::shared_ptr<std::string> bytes_;
};

}  // namespace

std::string fold_path(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void MemoryPlatform::put(const std::string& path, std::string bytes) {
  files_[fold_path(path)] = std::make_shared<std::string>(std::move(bytes));
}

const std::string* MemoryPlatform::get(const std::string& path) const {
  auto it = files_.find(fold_path(path));
  return it == files_.end() ? nullptr : it->second.get();
}

void MemoryPlatform::write_screen(std::string_view text) {
  // The last screenful is enough to judge how a run ended.
  screen_ += text;
  if (screen_.size() > 65536) screen_.erase(0, screen_.size() - 32768);
}

void MemoryPlatform::start_screen_line() {
  if (!screen_.empty() && screen_.back() != '\n') end_screen_line();
}

std::vector<std::string> MemoryPlatform::find_files(std::string_view pattern) {
  std::string folded = fold_path(pattern);
  auto [directory, name_pattern] = path_rules::split_directory(folded);
  std::vector<std::string> names;
  for (const auto& [key, bytes] : files_) {
    if (!key.starts_with(directory)) continue;
    std::string_view name = std::string_view(key).substr(directory.size());
    if (name.empty() || name.find('\\') != std::string_view::npos) continue;
    if (path_rules::matches_wildcard(name_pattern, name)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return path_rules::natural_less(a, b);
  });
  return names;
}

std::optional<FileAttributes> MemoryPlatform::file_attributes(std::string_view path) {
  if (!files_.count(fold_path(path))) return std::nullopt;
  return FileAttributes{};
}

// A directory exists while a file lies below it.
bool MemoryPlatform::directory_exists(std::string_view directory) {
  std::string prefix = fold_path(directory);
  if (prefix.empty()) return true;
  if (prefix.back() != '\\') prefix += '\\';
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.starts_with(prefix);
}

std::unique_ptr<File> MemoryPlatform::open_for_reading(std::string_view path, Place) {
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryFile>(it->second);
}

std::unique_ptr<File> MemoryPlatform::open_for_update(std::string_view path, Place place) {
  std::string key = fold_path(path);
  if (key.empty() || key.back() == '\\') throw Failure(failure::access_refused, place);
  auto& bytes = files_[key];
  if (!bytes) bytes = std::make_shared<std::string>();
  return std::make_unique<MemoryFile>(bytes);
}

std::unique_ptr<File> MemoryPlatform::create_file(std::string_view path, Place place) {
  std::string key = fold_path(path);
  if (key.empty() || key.back() == '\\') throw Failure(failure::access_refused, place);
  auto bytes = std::make_shared<std::string>();
  files_[key] = bytes;
  return std::make_unique<MemoryFile>(bytes);
}

void MemoryPlatform::rename_file(std::string_view from, std::string_view to, Place place) {
  auto it = files_.find(fold_path(from));
  if (it == files_.end()) throw Failure(failure::path_not_found, place);
  std::shared_ptr<std::string> bytes = it->second;
  files_.erase(it);
  files_[fold_path(to)] = bytes;
}

RemoveOutcome MemoryPlatform::remove_file(std::string_view path) {
  return files_.erase(fold_path(path)) ? RemoveOutcome::removed : RemoveOutcome::not_found;
}

}  // namespace zandrell::fuzzing
