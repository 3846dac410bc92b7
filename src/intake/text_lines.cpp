#include "intake/text_lines.h"

#include <algorithm>

namespace zandrell {

std::string line_source(std::string_view text) {
  std::string source(text);
  source += '\r';
  return source;
}

std::vector<std::string_view> split_message_lines(std::string_view source, std::size_t n) {
  std::vector<std::string_view> lines;
  if (source.empty()) return lines;
  // The remainder is source[start, end); source[end] is the added CR, so a
  // search for a CR always ends at or before it.
  const std::size_t end = source.size() - 1;
  std::size_t start = 0;
  // Once the remainder holds no CR it never will again: each later line is
  // the remainder one byte shorter, and searching it anew each time would
  // take time growing with the square of the text.
  bool cr_left = true;
  lines.reserve(std::min(n, source.size()));
  for (std::size_t i = 0; i < n; ++i) {
    if (start == end) {
      lines.resize(n, source.substr(end));  // a lone CR for every line left
      break;
    }
    std::size_t cr = cr_left ? source.find('\r', start) : end;
    std::size_t from = source[start] == '\n' ? start + 1 : start;
    lines.push_back(source.substr(from, cr + 1 - from));
    ++start;
    if (cr == end) {
      cr_left = false;
      continue;
    }
    // The line's own CR is the first one in the remainder, unless the
    // dropped byte was that CR.
    std::size_t next = cr >= start ? cr : source.find('\r', start);
    if (next == end)
      cr_left = false;
    else
      start = next + 1;
  }
  return lines;
}

std::size_t control_line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\x01'));
}

}  // namespace zandrell
