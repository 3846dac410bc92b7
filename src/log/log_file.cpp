#include "log/log_file.h"

namespace zandrell {

// Shared with other writers: a waiting run writes its line while this
// run has the log open.
LogFile::LogFile(Platform& platform, std::string_view path, Place open_place)
    : file_(platform.open_for_update(path, open_place), open_place) {}

// One look at the length per line: a length other than the one this file
// left means another program wrote (a waiting run's line), and the line
// goes where that program's fresh open would have put its own next one.
void LogFile::append(std::string_view line, Place place) {
  (void)file_.catch_up(place);
  (void)file_.append(line, place);
  file_.as_if_reopened();
}

}  // namespace zandrell
