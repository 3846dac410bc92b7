#pragma once
// ZANDRELL.LOG opened for appending lines, where a run waiting for the run
// lock may append a line of its own meanwhile.

#include <string_view>

#include "log/appending_file.h"
#include "platform/platform.h"

namespace zandrell {

// Opens `path` for appending, creating it empty when missing (failures
// throw at `open_place`). Each line is written where a fresh open of the
// file would write it at that moment, as DOS programs that open the log
// for each line do, by the rule the queue files follow too
// (end_of_file_mark.h): at the first 0x1A byte (the DOS end-of-file mark)
// within the last 256 bytes, or at the end; after the line end of a last
// line left without one, and after a DOS tool's text written past the
// mark, which is kept whole. A line another program appended since this
// one's last is thus kept, and the next line follows it.
//
// Once the file ends as a fresh open leaves it after a line (no mark in
// its last 256 bytes, its last line ended), which it does after the first
// line at the latest, each line is appended at the file's end as the
// system finds it (File::append_at_end), without a look at its length: an
// append never goes over another writer's line. A 0x1A mark another
// program puts at the end after that is not looked for: the lines follow
// it, every byte kept.
class LogFile {
 public:
  LogFile(Platform& platform, std::string_view path, Place open_place);

  // Writes `line` at once where a fresh open would. Failures throw at `place`.
  void append(std::string_view line, Place place);

 private:
  // True when the file ends where a fresh open writes, its last line ended.
  bool ends_as_after_a_line() const;

  AppendingFile file_;
  bool at_end_ = false;  // lines go at the end, unlooked
};

}  // namespace zandrell
