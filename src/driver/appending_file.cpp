#include "driver/appending_file.h"

#include <algorithm>

namespace zandrell {
namespace {
constexpr std::uint64_t mark_window = 256;
constexpr char end_of_file_mark = 0x1A;
}  // namespace

AppendingFile::AppendingFile(Platform& platform, std::string_view path, Place open_place)
    : file_(platform.open_for_update(path, open_place)) {
  std::uint64_t length = file_->length(open_place);
  std::uint64_t start = length - std::min(length, mark_window);
  std::string tail = file_->read_at(start, static_cast<std::size_t>(length - start), open_place);
  std::size_t mark = tail.find(end_of_file_mark);
  position_ = mark == std::string::npos ? length : start + mark;
}

void AppendingFile::append(std::string_view bytes, Place place) {
  file_->write_at(position_, bytes, place);
  position_ += bytes.size();
}

void AppendingFile::flush_to_disk(Place place) { file_->flush_to_disk(place); }

}  // namespace zandrell
