#pragma once
// The end-of-file rule the log and the queue files share: where a DOS
// program's fresh open of a text file for appending writes (at the first
// end-of-file mark, 0x1A, within the file's last 256 bytes, or at its end
// when there is none), and what a write there puts before its own lines,
// so that no line is joined to another or torn.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zandrell {

inline constexpr char end_of_file_mark = 0x1A;
inline constexpr std::uint64_t mark_window = 256;

// Where the file's last bytes start, for a file of `length` bytes.
inline std::uint64_t tail_start(std::uint64_t length) { return length - std::min(length, mark_window); }

// Where a fresh open writes in a file whose last bytes, from `start` on,
// are `tail` (all of them up to the file's end).
inline std::uint64_t fresh_write_position(std::string_view tail, std::uint64_t start) {
  std::size_t mark = tail.find(end_of_file_mark);
  return start + (mark == std::string_view::npos ? tail.size() : mark);
}

// The line end a write puts first when the file's last line before the
// write position lacks its own (an editor dropped the final CR LF): CR LF,
// or LF after a lone CR; none at the start of the file, after an LF, or
// after a 0x1A mark. `before` is the file's bytes before the position
// (only the last one counts; empty at the start).
std::string line_end_before(std::string_view before);

// The text a write at a 0x1A mark puts first, given the bytes from the
// mark to the end of the file: none when they are all 0x1A (or none);
// otherwise (a DOS tool appended a line after the mark) those bytes
// without their 0x1A bytes, in order, ending CR LF, so that the lines
// after the mark stand before the new ones and none is torn.
std::string kept_after_mark(std::string_view from_mark);

// The bytes a write of `text` puts down at the write position, given the
// file's bytes before it (`before`) and from it to the end (`from_mark`):
// line_end_before, kept_after_mark, then `text`; when text was kept, what
// of `from_mark` the write does not reach is marked 0x1A again, so that no
// piece of the moved text stays after the new lines.
// `lead` is how many bytes come before `text`.
struct WrittenAtMark {
  std::string bytes;
  std::size_t lead = 0;
};
WrittenAtMark written_at_mark(std::string_view before, std::string_view from_mark, std::string_view text);

}  // namespace zandrell
