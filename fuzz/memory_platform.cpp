#include "memory_platform.h"

#include <exception>
#include <functional>

#include "platform/nul_paths.h"
#include "platform/path_rules.h"
#include "platform/shared_rules.h"

namespace zandrell::fuzzing {
namespace {

// Bigger files than this are refused as a full disk: a fuzzed run must not
// exhaust memory by writing far past an end.
constexpr std::uint64_t largest_file = 4 * 1024 * 1024;

// The file held is the file: the same holder, the same file.
FileFacts facts_of(const StoredFile& file) {
  FileFacts facts;
  facts.length = file.bytes.size();
  facts.read_only = file.read_only;
  facts.identity = {0, reinterpret_cast<std::uintptr_t>(&file)};
  facts.modified = file.modified;
  return facts;
}

// A run lock held by the only run there is.
class MemoryRunLock final : public RunLock {};

class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::shared_ptr<StoredFile> file) : file_(std::move(file)) {}
  std::uint64_t length(Place) override { return file_->bytes.size(); }
  FileFacts facts(Place) override { return facts_of(*file_); }
  std::string read_at(std::uint64_t offset, std::size_t size, Place) override {
    if (offset >= file_->bytes.size()) return "";
    return file_->bytes.substr(static_cast<std::size_t>(offset), size);
  }
  void write_at(std::uint64_t offset, std::string_view bytes, Place place) override {
    if (offset + bytes.size() > largest_file) throw Failure(failure::disk_full, place);
    std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (file_->bytes.size() < end) file_->bytes.resize(end, '\0');
    file_->bytes.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
  }
  void append_at_end(std::string_view bytes, Place place) override { write_at(file_->bytes.size(), bytes, place); }
  void flush_to_disk(Place) override {}
  void truncate(std::uint64_t length, Place) override {
    if (length < file_->bytes.size()) file_->bytes.resize(static_cast<std::size_t>(length));
  }
  std::optional<FileTime> modified_time() override { return file_->modified; }
  bool set_modified_time(FileTime time) override {
    file_->modified = time;
    return true;
  }
  ReadAttempt try_read_at(std::uint64_t offset, std::size_t size, Place place) override {
    return {read_at(offset, size, place), 0};
  }

 private:
  std::shared_ptr<StoredFile> file_;
};

// A path holding a NUL names no file, as on the systems.
void refuse_nul(std::string_view path, Place place) {
  if (holds_nul(path)) throw Failure(failure::bad_file_name, place);
}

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
  files_[fold_path(path)] = std::make_shared<StoredFile>(StoredFile{path, std::move(bytes)});
}

void MemoryPlatform::make_read_only(const std::string& path) {
  auto it = files_.find(fold_path(path));
  if (it != files_.end()) it->second->read_only = true;
}

void MemoryPlatform::set_permissions(const std::string& path, std::uint32_t permissions) {
  auto it = files_.find(fold_path(path));
  if (it != files_.end()) it->second->permissions = permissions & 0777;
}

const std::string* MemoryPlatform::get(const std::string& path) const {
  auto it = files_.find(fold_path(path));
  return it == files_.end() ? nullptr : &it->second->bytes;
}

void MemoryPlatform::write_screen(std::string_view text) {
  // The last screenful is enough to judge how a run ended.
  screen_ += text;
  if (screen_.size() > 65536) screen_.erase(0, screen_.size() - 32768);
}

void MemoryPlatform::start_screen_line() {
  if (!screen_.empty() && screen_.back() != '\n') end_screen_line();
}

std::vector<std::string> MemoryPlatform::find_files(std::string_view pattern, Place) {
  if (holds_nul(pattern)) return {};
  std::string folded = fold_path(pattern);
  auto [directory, name_pattern] = path_rules::split_directory(folded);
  std::vector<std::string> names;
  for (const auto& [key, file] : files_) {
    if (!key.starts_with(directory)) continue;
    std::string_view name = std::string_view(key).substr(directory.size());
    if (name.empty() || name.find('\\') != std::string_view::npos) continue;
    if (path_rules::matches_wildcard(name_pattern, name))
      names.emplace_back(path_rules::split_directory(file->path).name);
  }
  shared_rules::sort_in_natural_order(names);
  return names;
}

bool MemoryPlatform::directory_exists(std::string_view directory) {
  if (holds_nul(directory)) return false;
  std::string prefix = fold_path(directory);
  if (prefix.empty()) return true;
  if (prefix.back() != '\\') prefix += '\\';
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.starts_with(prefix);
}

void MemoryPlatform::flush_directory(std::string_view directory, Place place) { refuse_nul(directory, place); }

std::unique_ptr<File> MemoryPlatform::open_for_reading(std::string_view path, Place place) {
  refuse_nul(path, place);
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryFile>(it->second);
}

// Every file is the running user's: only the bits can make one another's.
std::unique_ptr<File> MemoryPlatform::open_own_file(std::string_view path, bool for_update, Place place) {
  refuse_nul(path, place);
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return nullptr;
  if ((it->second->permissions & 022) != 0)
    throw Failure(failure::not_own_file, place, std::string(path), "users other than its owner may write it");
  return for_update ? open_for_update(path, place) : open_for_reading(path, place);
}

std::shared_ptr<StoredFile>& MemoryPlatform::writable(std::string_view path, Place place) {
  refuse_nul(path, place);
  std::string key = fold_path(path);
  if (key.empty() || key.back() == '\\') throw Failure(failure::access_refused, place);
  std::shared_ptr<StoredFile>& file = files_[key];
  if (!file) file = std::make_shared<StoredFile>(StoredFile{std::string(path), {}});
  if (file->read_only) throw Failure(failure::access_refused, place);
  return file;
}

std::unique_ptr<File> MemoryPlatform::open_for_update(std::string_view path, Place place) {
  return std::make_unique<MemoryFile>(writable(path, place));
}

// A new file in place of the old one, under the old one's name: a file
// still open on the old one keeps its bytes.
std::unique_ptr<File> MemoryPlatform::create_file(std::string_view path, Place place) {
  std::shared_ptr<StoredFile>& file = writable(path, place);
  file = std::make_shared<StoredFile>(StoredFile{file->path, {}});
  return std::make_unique<MemoryFile>(file);
}

void MemoryPlatform::rename_file(std::string_view from, std::string_view to, Place place) {
  refuse_nul(from, place);
  refuse_nul(to, place);
  auto it = files_.find(fold_path(from));
  if (it == files_.end()) throw Failure(failure::path_not_found, place);
  std::shared_ptr<StoredFile> moved = it->second;
  std::string name = std::string(to);
  if (auto there = files_.find(fold_path(to)); there != files_.end()) {
    if (there->second->read_only) throw Failure(failure::access_refused, place);
    name = there->second->path;
  }
  files_.erase(it);
  moved->path = name;
  files_[fold_path(to)] = moved;
}

RemoveOutcome MemoryPlatform::remove_file(std::string_view path) try {
  if (holds_nul(path)) return RemoveOutcome::not_found;
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return RemoveOutcome::not_found;
  if (it->second->read_only) return RemoveOutcome::refused;
  files_.erase(it);
  return RemoveOutcome::removed;
} catch (...) {
  return RemoveOutcome::refused;
}

AttachedSource MemoryPlatform::open_attached_source(std::string_view path) {
  if (holds_nul(path)) return {};
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return {};
  return {SourceLook::found, std::make_unique<MemoryFile>(it->second), it->second->permissions};
}

std::unique_ptr<File> MemoryPlatform::create_exclusive(std::string_view path, std::uint32_t permissions, Place place) {
  refuse_nul(path, place);
  if (files_.contains(fold_path(path))) return nullptr;
  std::shared_ptr<StoredFile>& file = writable(path, place);
  file->permissions = permissions & 0777;
  return std::make_unique<MemoryFile>(file);
}

std::optional<std::uint32_t> MemoryPlatform::permissions_of(std::string_view path, Place) {
  if (holds_nul(path)) return std::nullopt;
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return std::nullopt;
  return it->second->permissions;
}

std::optional<FileIdentity> MemoryPlatform::identity_at(std::string_view path, Place) {
  if (holds_nul(path)) return std::nullopt;
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return std::nullopt;
  return facts_of(*it->second).identity;
}

OpenAttempt MemoryPlatform::try_open_for_reading(std::string_view path, Place place) {
  std::unique_ptr<File> file = open_for_reading(path, place);
  if (!file) return {nullptr, failure::file_not_found};
  return {std::move(file), 0};
}

OpenAttempt MemoryPlatform::try_open_for_update(std::string_view path, Place) {
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return {nullptr, failure::file_not_found};
  if (it->second->read_only) return {nullptr, failure::access_refused};
  return {std::make_unique<MemoryFile>(it->second), 0};
}

RemoveOutcome MemoryPlatform::remove_file_as_read(std::string_view path, const FileFacts& as_read) try {
  auto it = files_.find(fold_path(path));
  if (it == files_.end()) return RemoveOutcome::not_found;
  FileFacts now = facts_of(*it->second);
  if (now.identity != as_read.identity || now.length != as_read.length || now.modified != as_read.modified)
    return RemoveOutcome::changed;
  if (now.read_only) return RemoveOutcome::refused;
  files_.erase(it);
  return RemoveOutcome::removed;
} catch (...) {
  return RemoveOutcome::refused;
}

std::vector<std::string> MemoryPlatform::list_files(std::string_view pattern, Place place) {
  refuse_nul(pattern, place);
  std::string folded = fold_path(pattern);
  if (!directory_exists(path_rules::split_directory(folded).directory)) throw Failure(failure::path_not_found, place);
  return find_files(pattern, place);
}

DirectoryAccess MemoryPlatform::directory_access(std::string_view directory) {
  bool exists = directory_exists(directory);
  return {exists, exists, exists, false, false};
}

namespace {

// A directory's identity: its path without the trailing separator, folded.
FileIdentity directory_identity(std::string_view directory) {
  std::string key = fold_path(directory);
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return {1, std::hash<std::string>{}(key)};
}

}  // namespace

LockAttempt MemoryPlatform::lock_run(std::string_view path, Place) {
  return {LockAttempt::Outcome::held, std::make_unique<MemoryRunLock>(), 0,
          directory_identity(path_rules::split_directory(path).directory)};
}

LockAttempt MemoryPlatform::lock_directory(std::string_view directory, Place place) {
  refuse_nul(directory, place);
  if (!directory_exists(directory)) return {LockAttempt::Outcome::not_there, nullptr, 0, {}};
  return {LockAttempt::Outcome::held, std::make_unique<MemoryRunLock>(), 0, directory_identity(directory)};
}

WriteAccess MemoryPlatform::write_access(std::string_view path) {
  const WriteAccess nothing{WriteLook::not_there, false, failure::path_not_found};
  if (holds_nul(path)) return nothing;
  bool directory_text = path.empty() || path_rules::is_separator(path.back());
  if (!directory_text) {
    auto it = files_.find(fold_path(path));
    if (it != files_.end())
      return it->second->read_only ? WriteAccess{WriteLook::refused, false, failure::access_refused}
                                   : WriteAccess{WriteLook::may_write, false, 0};
  }
  if (directory_exists(path)) return {WriteLook::may_write, true, 0};
  return nothing;
}

void MemoryPlatform::flush_files(std::span<FileToFlush> files) {
  std::exception_ptr first_failure;
  for (FileToFlush& flush : files) try {
      flush.flushed = false;
      if (flush.file) flush.file->flush_to_disk(flush.place);
      else flush_directory(flush.directory, flush.place);
      flush.flushed = true;
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
  if (first_failure) std::rethrow_exception(first_failure);
}

void MemoryPlatform::remove_files_as_read(std::span<FileToRemove> files) {
  for (FileToRemove& file : files) file.outcome = remove_file_as_read(file.path(), *file.as_read);
}

}  // namespace zandrell::fuzzing
