#include "intake/letter_text.h"

#include <vector>

#include "intake/stored_message.h"

namespace zandrell {
namespace {

// The lines of the text before its NUL, each without its CR, every line
// once (unlike split_message_lines, where an empty line can hide the next).
std::vector<std::string_view> plain_lines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t cr = text.find('\r');
    std::string_view line = text.substr(0, cr);
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
    if (line.starts_with('\n')) line.remove_prefix(1);
    // The LF of a CR LF line end that closes the text begins no line.
    if (line.empty() && cr == std::string_view::npos) break;
    lines.push_back(line);
  }
  return lines;
}

bool is_via_line(std::string_view line) { return to_upper(line.substr(0, 4)) == "\x01VIA"; }

}  // namespace

std::optional<LetterLine> first_letter_line(std::string_view text) {
  std::vector<std::string_view> lines = plain_lines(text);
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t via = none;  // the index of the first VIA line
  for (std::size_t i = 0; i < lines.size() && via == none; ++i)
    if (is_via_line(lines[i])) via = i;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with('\x01')) continue;
    std::size_t length = lines[i].size() + 1;
    std::size_t limit = i + 1 == via ? longest_line_before_via : longest_empty_line;
    if (length > limit) return LetterLine{i + 1, length, lines[i]};
  }
  return std::nullopt;
}

}  // namespace zandrell
