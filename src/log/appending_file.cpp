#include "log/appending_file.h"

#include <algorithm>

#include "log/end_of_file_mark.h"

namespace zandrell {

std::string kept_after_mark(std::string_view from_mark) {
  std::string kept;
  for (char c : from_mark)
    if (c != end_of_file_mark) kept += c;
  if (kept.empty()) return kept;
  if (kept.ends_with('\r')) kept += '\n';
  else if (!kept.ends_with("\r\n")) kept += "\r\n";
  return kept;
}

AppendingFile::AppendingFile(Platform& platform, std::string_view path, Place open_place)
    : file_(platform.open_for_update_alone(path, open_place)) {
  FileFacts facts = file_->facts(open_place);
  identity_ = facts.identity;
  read_tail(facts.length, open_place);
}

void AppendingFile::read_tail(std::uint64_t length, Place place) {
  std::uint64_t start = tail_start(length);
  tail_ = file_->read_at(start, static_cast<std::size_t>(length - start), place);
  length_ = start + tail_.size();
  position_ = start_position();
}

// One look per row, as the log's (log_file.h): the mailer appends its own
// entries to a queue file and truncates it once sent, and a row written at
// a remembered offset would overwrite the one or leave a hole of NUL bytes
// after the other.
AppendingFile::Change AppendingFile::catch_up(Place place) {
  std::uint64_t length = file_->length(place);
  if (length == length_) return Change::none;
  Change change = length > length_ ? Change::grown : Change::shrunk;
  read_tail(length, place);
  return change;
}

std::uint64_t AppendingFile::start_position() const {
  return fresh_write_position(tail_, length_ - tail_.size());
}

AppendingFile::Span AppendingFile::append(std::string_view bytes, Place place) {
  if (bytes.empty()) return {position_, position_};
  std::uint64_t tail_from = length_ - tail_.size();
  std::string_view from_mark = std::string_view(tail_).substr(static_cast<std::size_t>(position_ - tail_from));
  std::string kept = kept_after_mark(from_mark);
  std::string written;
  std::uint64_t own_from = position_ + kept.size();
  if (!kept.empty()) {
    // A DOS tool's line after the mark: kept before the row, the marks
    // themselves dropped, and what the write does not reach marked again.
    written = kept;
    written += bytes;
    if (written.size() < from_mark.size()) written.resize(from_mark.size(), end_of_file_mark);
    bytes = written;
  }
  file_->write_at(position_, bytes, place);
  // The tail as the file now holds it: kept bytes before the write, the
  // bytes written, and any old bytes past them that were not overwritten.
  std::uint64_t end = position_ + bytes.size();
  std::string tail = tail_.substr(0, static_cast<std::size_t>(position_ - tail_from));
  tail += bytes;
  if (end < length_) tail += tail_.substr(static_cast<std::size_t>(end - tail_from));
  length_ = std::max(length_, end);
  if (tail.size() > mark_window) tail.erase(0, tail.size() - mark_window);
  tail_ = std::move(tail);
  position_ = end;
  return {own_from, end};
}

void AppendingFile::as_if_reopened() { position_ = start_position(); }

void AppendingFile::flush_to_disk(Place place) { file_->flush_to_disk(place); }

AppendingFile::Mark AppendingFile::mark() const {
  std::uint64_t tail_from = length_ - tail_.size();
  return {length_, position_, tail_.substr(static_cast<std::size_t>(position_ - tail_from))};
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

// The mailer appends as a fresh open of its own would: after the run's
// rows, which end CR LF, or among them, never into them; it truncates a
// file only to empty it, which the length shows. So the spans still hold
// the run's bytes, and what is between and after them is another's.
bool cut_out(File& file, std::uint64_t from, std::span<const AppendingFile::Span> spans, std::uint64_t appended_end,
             Place place) {
  std::uint64_t length = file.length(place);
  if (length < appended_end) return false;
  std::string rest = file.read_at(from, static_cast<std::size_t>(length - from), place);
  std::string kept;
  kept.reserve(rest.size());
  std::uint64_t next = from;
  for (const AppendingFile::Span& span : spans) {
    kept.append(rest, static_cast<std::size_t>(next - from), static_cast<std::size_t>(span.from - next));
    next = span.to;
  }
  kept.append(rest, static_cast<std::size_t>(next - from));
  file.write_at(from, kept, place);
  file.truncate(from + kept.size(), place);
  return true;
}

}  // namespace zandrell
