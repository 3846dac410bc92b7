#pragma once
// Where a DOS program's fresh open of a text file for appending writes: at
// the first end-of-file mark (0x1A) within the file's last 256 bytes, or at
// its end when there is none. The log and the queue files both follow it.

#include <algorithm>
#include <cstdint>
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

}  // namespace zandrell
