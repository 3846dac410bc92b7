#include "log/appending_file.h"

#include <algorithm>

namespace zandrell {

namespace {

// The bytes kept in memory: the last 256, where a fresh open looks for a
// mark, and the one before them, which ends the line before a write.
constexpr std::uint64_t tail_kept = mark_window + 1;

}  // namespace

AppendingFile::AppendingFile(Platform& platform, std::string_view path, Place open_place)
    : AppendingFile(platform.open_for_update_alone(path, open_place), open_place) {}

// A file the look finds empty has no bytes to read. An append another
// program makes after the look is not looked for here: every write that
// follows finds it, a queue row by its look first (catch_up), a log line
// by the system's append at the end.
AppendingFile::AppendingFile(std::unique_ptr<File> file, Place open_place) : file_(std::move(file)) {
  FileFacts facts = file_->facts(open_place);
  identity_ = facts.identity;
  if (facts.length != 0) read_tail(facts.length, open_place);
}

// The length is looked at before the bytes are read, and another program
// may append to the file or truncate it in between: one byte more than
// the length says is asked for, and a read that gets other than the
// length says looks again, so that the tail is the file's last bytes, and
// a write at its mark never goes over an append it did not see.
void AppendingFile::read_tail(std::uint64_t length, Place place) {
  std::uint64_t start = 0;
  for (;;) {
    start = length - std::min(length, tail_kept);
    auto wanted = static_cast<std::size_t>(length - start);
    tail_ = file_->read_at(start, wanted + 1, place);
    if (tail_.size() == wanted) break;
    length = file_->length(place);
  }
  length_ = start + tail_.size();
  position_ = start_position();
}

// One look per row, as the log's (log_file.h): the mailer appends its own
// entries to a queue file and truncates it once sent, and a row written at
// a remembered offset would overwrite the one or leave a hole of NUL bytes
// after the other. Where 0x1A marks stand after the write position, the
// mailer's append goes over them and leaves the length as it was: those
// bytes are read again too (a file ending in marks is rare).
AppendingFile::Change AppendingFile::catch_up(Place place) {
  std::uint64_t length = file_->length(place);
  if (length == length_ && position_ == length_) return Change::none;
  if (length == length_) {
    // One byte more, so that an append since the length's look shows.
    std::string after = file_->read_at(position_, static_cast<std::size_t>(length_ - position_) + 1, place);
    if (after == std::string_view(tail_).substr(static_cast<std::size_t>(position_ - tail_from()))) return Change::none;
  }
  std::uint64_t before = length_;
  read_tail(length, place);
  return length_ >= before ? Change::grown : Change::shrunk;
}

std::uint64_t AppendingFile::start_position() const {
  std::uint64_t window = tail_.size() - std::min<std::uint64_t>(tail_.size(), mark_window);
  return fresh_write_position(std::string_view(tail_).substr(static_cast<std::size_t>(window)), tail_from() + window);
}

std::string_view AppendingFile::before(std::uint64_t position) const {
  return std::string_view(tail_).substr(0, static_cast<std::size_t>(position - tail_from()));
}

AppendingFile::Span AppendingFile::append(std::string_view bytes, Place place) {
  if (bytes.empty()) return {position_, position_};
  std::string_view from_mark = std::string_view(tail_).substr(static_cast<std::size_t>(position_ - tail_from()));
  WrittenAtMark at_mark = written_at_mark(before(position_), from_mark, bytes);
  const std::string& written = at_mark.bytes;
  std::uint64_t own_from = position_ + at_mark.lead;
  file_->write_at(position_, written, place);
  // The tail as the file now holds it: the bytes before the write, the
  // bytes written, and any old bytes past them that were not overwritten.
  std::uint64_t end = position_ + written.size();
  std::string tail(before(position_));
  tail += written;
  if (end < length_) tail += tail_.substr(static_cast<std::size_t>(end - tail_from()));
  length_ = std::max(length_, end);
  if (tail.size() > tail_kept) tail.erase(0, tail.size() - tail_kept);
  tail_ = std::move(tail);
  position_ = end;
  return {own_from, own_from + bytes.size()};
}

void AppendingFile::as_if_reopened() { position_ = start_position(); }

void AppendingFile::flush_to_disk(Place place) { file_->flush_to_disk(place); }

AppendingFile::Mark AppendingFile::mark() const {
  return {length_, position_, tail_.substr(static_cast<std::size_t>(position_ - tail_from())),
          line_end_before(before(position_))};
}

}  // namespace zandrell
