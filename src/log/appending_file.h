#pragma once
// A text file opened for appending the DOS way: the activity log and the
// queue files are both written through this.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell {

// Opens `path` for appending, creating it empty when missing. Writing
// starts at the first 0x1A byte (the DOS end-of-file mark) within the last
// 256 bytes of the file, or at its end when there is none: bytes from there
// on are overwritten, never removed. Failures throw at `open_place`.
class AppendingFile {
 public:
  AppendingFile(Platform& platform, std::string_view path, Place open_place);

  // Writes `bytes` at once at the write position and moves past them.
  // Failures throw at `place`.
  void append(std::string_view bytes, Place place);

  // Moves the write position to where a fresh open of the file would put
  // it, as if it had been closed and opened again (nobody else writes it
  // in between), without touching the file.
  void as_if_reopened();

  // Returns once everything appended is on stable storage.
  void flush_to_disk(Place place);
  // The same flush, to be given with others (Platform::flush_files).
  FileToFlush to_flush(Place place) { return {file_.get(), place}; }

  // The file as a fresh open finds it, noted before appends so that they
  // can be taken back: its length, where writing starts, and the bytes
  // from there to the end (past a 0x1A mark; often none), which an append
  // overwrites. Taken where a fresh open would write: just opened, or
  // after as_if_reopened().
  struct Mark {
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    std::string overwritten;
  };
  Mark mark() const;

  // Puts the file back as it was at `mark`, taken from this file: every
  // byte as it was, the length too. Afterwards the file is flushed or
  // closed, not appended to. Failures throw at `place`.
  void take_back(const Mark& mark, Place place);

 private:
  // Where writing starts in a file whose last bytes are `tail_`.
  std::uint64_t start_position() const;

  std::unique_ptr<File> file_;
  std::uint64_t length_ = 0;
  // The file's last 256 bytes (all of it when shorter), kept as they are
  // on disk, so the position of a reopen is known without reading.
  std::string tail_;
  std::uint64_t position_ = 0;
};

// Puts `file`, appended to through an AppendingFile since `mark` was taken
// (and perhaps closed and opened again since), back as it was then.
// Failures throw at `place`.
void take_back(File& file, const AppendingFile::Mark& mark, Place place);

}  // namespace zandrell
