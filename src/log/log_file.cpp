#include "log/log_file.h"

#include <algorithm>
#include <string>

#include "log/end_of_file_mark.h"

namespace zandrell {

LogFile::LogFile(Platform& platform, std::string_view path, Place open_place)
    : file_(platform.open_for_update(path, open_place)) {
  length_ = file_->length(open_place);
  position_ = fresh_open_position(length_, open_place);
}

std::uint64_t LogFile::fresh_open_position(std::uint64_t length, Place place) {
  std::uint64_t start = tail_start(length);
  return fresh_write_position(file_->read_at(start, static_cast<std::size_t>(length - start), place), start);
}

// One look at the length per line: a length other than the one this file
// left means another program wrote (a waiting run's line), and the line
// goes where that program's fresh open would have put its own next one.
void LogFile::append(std::string_view line, Place place) {
  std::uint64_t length = file_->length(place);
  if (length != length_) position_ = fresh_open_position(length, place);
  file_->write_at(position_, line, place);
  position_ += line.size();
  length_ = std::max(length, position_);
}

}  // namespace zandrell
