#pragma once
// A text file opened for appending the DOS way: the activity log and the
// queue files are both written through this.

#include <cstdint>
#include <memory>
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

  // Returns once everything appended is on stable storage.
  void flush_to_disk(Place place);

 private:
  std::unique_ptr<File> file_;
  std::uint64_t position_ = 0;
};

}  // namespace zandrell
