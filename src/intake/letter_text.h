#pragma once
// Whether a message's text holds a letter: a message is taken only when
// every line of its text that is not a control line is short enough to
// hold no letter, so that no letter is ever deleted unsent.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zandrell {

// The longest line, its CR included, that still holds no letter: two
// characters and the CR; four and the CR for the line just before the
// first VIA line. The empty-body test of the control lines and the letter
// test share them.
inline constexpr std::size_t longest_empty_line = 3;
inline constexpr std::size_t longest_line_before_via = 5;

struct LetterLine {
  std::size_t line = 0;    // from 1, counting every line of the text
  std::size_t length = 0;  // its characters, CR included
  std::string_view text;   // the line without its CR: a view of the text examined
};

// The first line of `text` (a message text as stored) that may hold a
// letter; nullopt when none does. Only the text before its first NUL
// counts. Its lines end at CR; an LF that begins a line (a CR LF line end)
// is not part of it, and a last line without CR counts as if it had one.
// A line that begins with 0x01 is a control line and always passes; any
// other line may have at most longest_empty_line characters with its CR,
// except the line just before the first VIA line (0x01 "VIA" in any
// letter case), which may have longest_line_before_via.
std::optional<LetterLine> first_letter_line(std::string_view text);

}  // namespace zandrell
