#include "commit/left_by_appends.h"

#include <algorithm>

namespace zandrell {
namespace {

std::size_t common_prefix(std::string_view a, std::string_view b) {
  auto [end, ignored] = std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin());
  return static_cast<std::size_t>(end - a.begin());
}

}  // namespace

// A write past the overwritten bytes leaves a prefix of the appends. One
// within them leaves, from the start: the appended bytes it got to, then
// 0x1A (marks it did not reach, or the filling of a write that kept a DOS
// tool's text), then the old bytes as they were. A take-back stopped after
// its truncate leaves the same; one stopped after its rewrite, the old
// bytes whole.
bool left_by_appends(std::string_view rest, const AppendingFile::Mark& mark, std::string_view appended) {
  std::string_view old = mark.overwritten;
  if (rest.size() > old.size()) return appended.starts_with(rest);
  if (rest.size() != old.size()) return false;
  std::size_t reached = common_prefix(rest, appended);
  for (std::size_t k = 0; k <= reached; ++k) {
    std::size_t marks_end = std::min(rest.find_first_not_of(end_of_file_mark, k), rest.size());
    if (rest.substr(marks_end) == old.substr(marks_end)) return true;
  }
  return false;
}

// The mailer writes its entry where a fresh open would: after the run's
// last whole row (ending CR LF), over the 0x1A marks the rows left.
std::size_t rows_before_others(std::string_view rest, const AppendingFile::Mark& mark, std::string_view appended) {
  std::size_t lead = mark.lead().size();
  std::size_t reached = common_prefix(rest, appended);
  while (reached > lead && appended[reached - 1] != '\n') --reached;
  return reached > lead && reached < rest.size() ? reached : 0;
}

}  // namespace zandrell
