#pragma once
// What a power cut leaves of the files below one directory (the test
// platform's power cut, test_platform.h), kept as the run goes:
//
// - A file's bytes are those of its last flush: flush_to_disk of that file,
//   alone or as a member of a flush_files batch, that returned. A failed
//   flush makes nothing durable. A file written and never flushed since is
//   as it was then: what was under the root when the image was taken, or
//   nothing for a file the run made. Its time of last write goes back with
//   its bytes.
// - A directory's names are those of its last flush_directory (that
//   returned). A name created, renamed or removed since is undone: a file
//   created is gone, a file removed is back with its durable bytes, a file
//   renamed is back under its old name (a file it replaced back under
//   that name). Flushing a file never makes its name durable, nor flushing
//   a directory the bytes of its files.
// - What is under the root when the image is taken, and what another
//   program does there (an `other_program` act: the mailer, the test's own
//   writes), is durable as soon as it is done: a file or directory the act
//   changed is durable as the act left it, as if the act had flushed it
//   (the run's unflushed bytes in that file, or names in that directory,
//   with it, as a flush of a whole file or directory does).
// - A file keeps its identity (device and inode) through the cut, as on a
//   real disk: a recovery that recorded it finds the same file.
//
// Unflushed::first_half_kept adds a torn write: of each write since the
// file's last flush, in order, the first half of its bytes reached the
// disk (cuts of the file since then with them); the rest is lost.
//
// POSIX only: the image keeps every file it knows alive under a hidden
// directory beside the root (hard links), so that a file the run removed
// can come back as itself.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zandrell::testing {

// What a power cut does to the bytes written since a file's last flush.
enum class Unflushed {
  lost,             // none of them reached the disk
  first_half_kept,  // the first half of each write did
};

class DurableImage {
 public:
  // Everything below `root` (files and directories) is durable as it is now.
  DurableImage(std::filesystem::path root, Unflushed unflushed);
  ~DurableImage();
  DurableImage(const DurableImage&) = delete;
  DurableImage& operator=(const DurableImage&) = delete;

  // What the run did, as the platform carried it out.
  void wrote(FileIdentity file, std::uint64_t offset, std::string_view bytes);
  void truncated(FileIdentity file, std::uint64_t length);
  void flushed(FileIdentity file);
  void flushed_directory(FileIdentity directory);
  // Another program's doing, durable once done.
  void other_program(const std::function<void()>& act);
  // The power cut: the files and directories below the root as the image
  // holds them, each file as itself.
  void cut();

 private:
  struct Change {
    bool cut = false;  // a truncate to `at`; else a write of `bytes` at `at`
    std::uint64_t at = 0;
    std::string bytes;
  };
  struct FileState {
    std::string bytes;
    std::optional<std::filesystem::file_time_type> modified;  // none for a file the run made, never flushed
    std::vector<Change> since;  // since the last flush
  };
  struct Directory {
    std::filesystem::path path;
    std::map<std::string, FileIdentity> names;
  };
  using Names = std::map<std::string, FileIdentity>;

  // The regular files in `directory`, by name.
  static Names names_in(const std::filesystem::path& directory);
  // The file's state, its link kept first; nullptr for a file no longer
  // under the root and never known (nothing of it can come back).
  FileState* state_of(FileIdentity file);
  void keep(FileIdentity file, const std::filesystem::path& at);
  std::filesystem::path kept(FileIdentity file) const;
  // What a file's bytes are after the cut.
  std::string image_of(const FileState& state) const;

  std::filesystem::path root_;
  std::filesystem::path keep_;
  Unflushed unflushed_;
  std::map<FileIdentity, Directory> directories_;
  std::map<FileIdentity, FileState> files_;
};

}  // namespace zandrell::testing
