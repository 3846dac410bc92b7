#pragma once
// A platform whose files live in memory, for the fuzz targets: thousands of
// whole runs a second, no disk touched. Paths are keys with "/" read as "\"
// and letters compared ignoring case, as on DOS; a file keeps the name it
// was made with. A directory is there while a file lies below it, and a
// file is made wherever it is asked for. A path holding a NUL is refused as
// the systems refuse it (nul_paths.h). The clock is fixed, the screen kept.

#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace zandrell::fuzzing {

// A file of the memory platform.
struct StoredFile {
  std::string path;  // as it was made: a search gives the name in it
  std::string bytes;
  FileTime modified{1};
  bool read_only = false;
  std::uint32_t permissions = 0644;
};

class MemoryPlatform final : public Platform {
 public:
  // `path` as the program would write it ("NETMAIL\1.MSG").
  void put(const std::string& path, std::string bytes);
  // Makes the file at `path` read-only: it is then never written, replaced
  // or deleted.
  void make_read_only(const std::string& path);
  // Gives the file at `path` the permission bits `permissions` (0644 when
  // put): a file its group or others may write is nobody's own file.
  void set_permissions(const std::string& path, std::uint32_t permissions);
  // The file's bytes; nullptr when there is none.
  const std::string* get(const std::string& path) const;
  // Every file, keyed by its folded path.
  const std::map<std::string, std::shared_ptr<StoredFile>>& files() const { return files_; }
  const std::string& screen() const { return screen_; }

  SystemFacts system_facts() override { return {}; }
  std::string command_tail() override { return ""; }
  void clear_screen() override {}
  void write_screen(std::string_view text) override;
  void end_screen_line() override { write_screen("\n"); }
  void start_screen_line() override;
  void beep() override {}
  ClockReading now() override { return {2026, 12, 20, 12, 0, 0, 0}; }
  std::int64_t steady_milliseconds() override { return 0; }
  void pause(int) override {}

  std::vector<std::string> find_files(std::string_view pattern, Place place) override;
  bool directory_exists(std::string_view directory) override;
  void flush_directory(std::string_view directory, Place place) override;
  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override;
  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override;
  std::unique_ptr<File> create_file(std::string_view path, Place place) override;
  void rename_file(std::string_view from, std::string_view to, Place place) override;
  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override { return create_file(path, place); }
  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    rename_file(from, to, place);
  }
  RemoveOutcome remove_file(std::string_view path) override;
  // Every file here is ordinary and found as itself.
  AttachedSource open_attached_source(std::string_view path) override;
  std::unique_ptr<File> create_exclusive(std::string_view path, std::uint32_t permissions, Place place) override;
  std::optional<std::uint32_t> permissions_of(std::string_view path, Place place) override;
  std::unique_ptr<File> open_own_file(std::string_view path, bool for_update, Place place) override;
  std::optional<FileIdentity> identity_at(std::string_view path, Place place) override;
  // Few, so that fuzzed runs also close and reopen queue files.
  std::size_t files_left_to_open() override { return 8; }
  OpenAttempt try_open_for_reading(std::string_view path, Place place) override;
  OpenAttempt try_open_for_update(std::string_view path, Place place) override;
  RemoveOutcome remove_file_as_read(std::string_view path, const FileFacts& as_read) override;
  // A directory that holds no file does not exist here (see directory_exists).
  std::vector<std::string> list_files(std::string_view pattern, Place place) override;
  DirectoryAccess directory_access(std::string_view directory) override;
  LockAttempt lock_run(std::string_view, Place) override;
  // A file as its read-only flag says; a directory is there (and may be
  // written) while a file lies below it.
  WriteAccess write_access(std::string_view path) override;
  // Held, one process being all there is; a directory is known by its
  // path ignoring case.
  LockAttempt lock_directory(std::string_view directory, Place place) override;
  // One by one, in the batch's order.
  void flush_files(std::span<FileToFlush> files) override;
  void remove_files_as_read(std::span<FileToRemove> files) override;

 private:
  // The file to be written at `path`, made empty when missing; refuses a
  // read-only one and a path that names no file.
  std::shared_ptr<StoredFile>& writable(std::string_view path, Place place);

  std::map<std::string, std::shared_ptr<StoredFile>> files_;
  std::string screen_;
};

// The folded key of a path: "\" separators, letters in upper case.
std::string fold_path(std::string_view path);

}  // namespace zandrell::fuzzing
