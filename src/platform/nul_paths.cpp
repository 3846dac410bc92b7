#include "platform/nul_paths.h"

#include <algorithm>

namespace zandrell {
namespace {

void refuse(std::string_view path, Place place) {
  if (holds_nul(path))
    throw Failure(failure::bad_file_name, place, std::string(path), "the name holds a NUL byte");
}

class RefusingNulPaths final : public Platform {
 public:
  explicit RefusingNulPaths(std::unique_ptr<Platform> system) : system_(std::move(system)) {}

  SystemFacts system_facts() override { return system_->system_facts(); }
  std::string command_tail() override { return system_->command_tail(); }
  void clear_screen() override { system_->clear_screen(); }
  void write_screen(std::string_view text) override { system_->write_screen(text); }
  void end_screen_line() override { system_->end_screen_line(); }
  void start_screen_line() override { system_->start_screen_line(); }
  void beep() override { system_->beep(); }
  ClockReading now() override { return system_->now(); }
  std::int64_t steady_milliseconds() override { return system_->steady_milliseconds(); }
  void pause(int milliseconds) override { system_->pause(milliseconds); }

  std::vector<std::string> find_files(std::string_view pattern, Place place) override {
    if (holds_nul(pattern)) return {};
    return system_->find_files(pattern, place);
  }
  bool directory_exists(std::string_view directory) override {
    return !holds_nul(directory) && system_->directory_exists(directory);
  }
  void flush_directory(std::string_view directory, Place place) override {
    refuse(directory, place);
    system_->flush_directory(directory, place);
  }
  void flush_files(std::span<FileToFlush> files) override {
    for (const FileToFlush& flush : files)
      if (!flush.file) refuse(flush.directory, flush.place);
    system_->flush_files(files);
  }
  void remove_files_as_read(std::span<FileToRemove> files) override {
    auto nul = [](const FileToRemove& file) { return holds_nul(file.directory) || holds_nul(file.name); };
    if (std::none_of(files.begin(), files.end(), nul)) return system_->remove_files_as_read(files);
    // Rare enough to go one by one.
    for (FileToRemove& file : files) remove_file_of_batch(file);
  }
  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->open_for_reading(path, place);
  }
  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->open_for_update(path, place);
  }
  std::unique_ptr<File> open_for_update_alone(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->open_for_update_alone(path, place);
  }
  std::unique_ptr<File> open_new_for_update_alone(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->open_new_for_update_alone(path, place);
  }
  std::unique_ptr<File> create_file(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->create_file(path, place);
  }
  void rename_file(std::string_view from, std::string_view to, Place place) override {
    refuse(from, place);
    refuse(to, place);
    system_->rename_file(from, to, place);
  }
  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->create_new_file(path, place);
  }
  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    refuse(from, place);
    refuse(to, place);
    system_->rename_file_to_new_name(from, to, place);
  }
  RemoveOutcome remove_file(std::string_view path) override {
    if (holds_nul(path)) return RemoveOutcome::not_found;
    return system_->remove_file(path);
  }
  AttachedSource open_attached_source(std::string_view path) override {
    if (holds_nul(path)) return {};
    return system_->open_attached_source(path);
  }
  std::unique_ptr<File> create_exclusive(std::string_view path, std::uint32_t permissions, Place place) override {
    refuse(path, place);
    return system_->create_exclusive(path, permissions, place);
  }
  std::optional<std::uint32_t> permissions_of(std::string_view path, Place place) override {
    if (holds_nul(path)) return std::nullopt;
    return system_->permissions_of(path, place);
  }
  std::unique_ptr<File> open_own_file(std::string_view path, bool for_update, Place place) override {
    if (holds_nul(path)) return nullptr;
    return system_->open_own_file(path, for_update, place);
  }
  std::optional<FileIdentity> identity_at(std::string_view path, Place place) override {
    if (holds_nul(path)) return std::nullopt;
    return system_->identity_at(path, place);
  }
  std::optional<FileAtPath> file_at(std::string_view path, Place place) override {
    if (holds_nul(path)) return std::nullopt;
    return system_->file_at(path, place);
  }
  std::size_t files_left_to_open() override { return system_->files_left_to_open(); }

  // --- files that may refuse, the run lock, directory access ----------
  // A path holding a NUL names no file: not there, as a value.
  OpenAttempt try_open_for_reading(std::string_view path, Place place) override {
    if (holds_nul(path)) return {nullptr, failure::file_not_found};
    return system_->try_open_for_reading(path, place);
  }
  OpenAttempt try_open_for_update(std::string_view path, Place place) override {
    if (holds_nul(path)) return {nullptr, failure::file_not_found};
    return system_->try_open_for_update(path, place);
  }
  RemoveOutcome remove_file_as_read(std::string_view path, const FileFacts& as_read) override {
    if (holds_nul(path)) return RemoveOutcome::not_found;
    return system_->remove_file_as_read(path, as_read);
  }
  void remove_file_of_batch(FileToRemove& file) override {
    if (holds_nul(file.directory) || holds_nul(file.name)) file.outcome = RemoveOutcome::not_found;
    else system_->remove_file_of_batch(file);
  }
  std::vector<std::string> list_files(std::string_view pattern, Place place) override {
    refuse(pattern, place);
    return system_->list_files(pattern, place);
  }
  DirectoryAccess directory_access(std::string_view directory) override {
    if (holds_nul(directory)) return {};
    return system_->directory_access(directory);
  }
  LockAttempt lock_run(std::string_view path, Place place) override {
    refuse(path, place);
    return system_->lock_run(path, place);
  }
  WriteAccess write_access(std::string_view path) override {
    if (holds_nul(path)) return {WriteLook::not_there, false, failure::path_not_found};
    return system_->write_access(path);
  }
  LockAttempt lock_directory(std::string_view directory, Place place) override {
    if (holds_nul(directory)) return {LockAttempt::Outcome::not_there, nullptr, 0, {}};
    return system_->lock_directory(directory, place);
  }

 private:
  std::unique_ptr<Platform> system_;
};

}  // namespace

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::unique_ptr<Platform> refusing_nul_paths(std::unique_ptr<Platform> system) {
  return std::make_unique<RefusingNulPaths>(std::move(system));
}

}  // namespace zandrell
