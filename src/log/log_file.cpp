#include "log/log_file.h"

namespace zandrell {

// Shared with other writers: a waiting run writes its line while this
// run has the log open.
LogFile::LogFile(Platform& platform, std::string_view path, Place open_place)
    : file_(platform.open_for_update(path, open_place), open_place), at_end_(ends_as_after_a_line()) {}

bool LogFile::ends_as_after_a_line() const {
  return file_.position() == file_.length() && file_.mark().line_end.empty();
}

// Until the file ends as after a line, one look at the length per line: a
// length other than the one this file left means another program wrote
// (a waiting run's line), and the line goes where that program's fresh
// open would have put its own next one. From then on a fresh open writes
// at the end, and so does the system's append, whoever wrote last: that
// program's lines end as this one's do.
void LogFile::append(std::string_view line, Place place) {
  if (at_end_) return file_.raw().append_at_end(line, place);
  (void)file_.catch_up(place);
  (void)file_.append(line, place);
  file_.as_if_reopened();
  at_end_ = ends_as_after_a_line();
}

}  // namespace zandrell
