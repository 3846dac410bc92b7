#include "log/end_of_file_mark.h"

namespace zandrell {

// A mark before the position means the text before it ends at that mark
// for a DOS reader: a line end after it would start a line nobody reads.
std::string line_end_before(std::string_view before) {
  if (before.empty() || before.back() == '\n' || before.back() == end_of_file_mark) return {};
  return before.back() == '\r' ? "\n" : "\r\n";
}

std::string kept_after_mark(std::string_view from_mark) {
  std::string kept;
  for (char c : from_mark)
    if (c != end_of_file_mark) kept += c;
  if (kept.empty()) return kept;
  if (kept.ends_with('\r')) kept += '\n';
  else if (!kept.ends_with("\r\n")) kept += "\r\n";
  return kept;
}

WrittenAtMark written_at_mark(std::string_view before, std::string_view from_mark, std::string_view text) {
  std::string kept = kept_after_mark(from_mark);
  WrittenAtMark written{line_end_before(before) + kept, 0};
  written.lead = written.bytes.size();
  written.bytes += text;
  if (!kept.empty() && written.bytes.size() < from_mark.size()) written.bytes.resize(from_mark.size(), end_of_file_mark);
  return written;
}

}  // namespace zandrell
