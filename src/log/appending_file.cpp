#include "log/appending_file.h"

#include <algorithm>

namespace zandrell {
namespace {
constexpr std::uint64_t mark_window = 256;
constexpr char end_of_file_mark = 0x1A;
}  // namespace

AppendingFile::AppendingFile(Platform& platform, std::string_view path, Place open_place)
    : file_(platform.open_for_update(path, open_place)) {
  length_ = file_->length(open_place);
  std::uint64_t start = length_ - std::min(length_, mark_window);
  tail_ = file_->read_at(start, static_cast<std::size_t>(length_ - start), open_place);
  length_ = start + tail_.size();
  position_ = start_position();
}

std::uint64_t AppendingFile::start_position() const {
  std::size_t mark = tail_.find(end_of_file_mark);
  return mark == std::string::npos ? length_ : length_ - tail_.size() + mark;
}

void AppendingFile::append(std::string_view bytes, Place place) {
  file_->write_at(position_, bytes, place);
  // The tail as the file now holds it: kept bytes before the write, the
  // bytes written, and any old bytes past them that were not overwritten.
  std::uint64_t tail_start = length_ - tail_.size();
  std::uint64_t end = position_ + bytes.size();
  std::string tail = tail_.substr(0, static_cast<std::size_t>(position_ - tail_start));
  tail += bytes;
  if (end < length_) tail += tail_.substr(static_cast<std::size_t>(end - tail_start));
  length_ = std::max(length_, end);
  if (tail.size() > mark_window) tail.erase(0, tail.size() - mark_window);
  tail_ = std::move(tail);
  position_ = end;
}

void AppendingFile::as_if_reopened() { position_ = start_position(); }

void AppendingFile::flush_to_disk(Place place) { file_->flush_to_disk(place); }

AppendingFile::Mark AppendingFile::mark() const {
  std::uint64_t tail_start = length_ - tail_.size();
  return {length_, position_, tail_.substr(static_cast<std::size_t>(position_ - tail_start))};
}

void AppendingFile::take_back(const Mark& mark, Place place) {
  zandrell::take_back(*file_, mark, place);
  length_ = mark.length;
  position_ = mark.position;
}

// Appends write from where a fresh open would, and that place never moves
// back: no 0x1A stands in the last 256 bytes before it, and a later file's
// last 256 bytes start no earlier. So nothing before the mark's position
// has changed since, and the bytes from there on are the mark's own.
//
// The cut comes first: stopped between the two steps, the file then holds
// the mark's bytes before its position and the appended bytes after it, as
// a run stopped part way through its appends leaves a file, which the
// commit record's recovery knows how to take back.
void take_back(File& file, const AppendingFile::Mark& mark, Place place) {
  file.truncate(mark.length, place);
  if (!mark.overwritten.empty()) file.write_at(mark.position, mark.overwritten, place);
}

}  // namespace zandrell
