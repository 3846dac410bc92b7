#include "intake/message_lines.h"

#include <algorithm>

namespace zandrell {

std::vector<std::string> split_message_lines(std::string_view text, std::size_t n) {
  std::vector<std::string> lines;
  lines.reserve(std::min<std::size_t>(n, text.size() + 1));
  std::string_view remainder = text;
  for (std::size_t i = 0; i < n; ++i) {
    if (remainder.empty()) {
      // Every line from here on is a lone CR; the count can be far larger
      // than the text (a 0x01 byte after every line end), so stop building.
      lines.resize(n, "\r");
      break;
    }
    std::string line(remainder.substr(0, remainder.find('\r')));
    if (!line.empty() && line.front() == '\n') line.erase(0, 1);
    line += '\r';
    lines.push_back(std::move(line));
    remainder.remove_prefix(1);
    std::size_t cr = remainder.find('\r');
    if (cr != std::string_view::npos) remainder.remove_prefix(cr + 1);
  }
  return lines;
}

std::size_t control_line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\x01'));
}

}  // namespace zandrell
