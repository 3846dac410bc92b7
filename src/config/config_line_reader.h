#pragma once
// Lines of the configuration file, read the DOS way.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace zandrell {

// Reads an open file line by line, a piece at a time (a configuration file
// is never held whole, however long it is).
class ConfigLineReader {
 public:
  explicit ConfigLineReader(File& file);

  // The next line: the bytes up to the next CR (an LF right after that CR is
  // skipped too; an LF anywhere else belongs to the line), or up to a 0x1A
  // byte or the end of the file, which end the line without being taken.
  // nullopt when not one byte can be taken: the file is at its end or at a
  // 0x1A byte. Failures of the read throw `Failure` at `place`.
  std::optional<std::string> next_line(Place place);

 private:
  // The byte at the read position, reading the next piece when needed;
  // -1 at the end of the file.
  int peek(Place place);

  File& file_;
  std::string piece_;
  std::size_t at_ = 0;
  std::uint64_t piece_offset_ = 0;
};

}  // namespace zandrell
