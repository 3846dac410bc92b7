// The journal's entries (commit_record.h): their texts, their lines, and
// what a record's segments say a run wrote where.

#include "commit/commit_record.h"
#include "commit/record_words.h"

#include <algorithm>

namespace zandrell {

// The file index counts from 0 in memory and from 1 in the entry, while `first` is a message
// number that already counts from 1. File 0 with upto 3 and first 4 starts "SEGMENT 1 3 4".
std::string segment_entry(const RecordedSegment& segment) {
  return "SEGMENT " + std::to_string(segment.file + 1) + " " + std::to_string(segment.upto) + " " +
         std::to_string(segment.first) + " " + record_words::identity(segment.identity) + " " +
         record_words::mark(segment.mark);
}

// cut.segment already counts from 1, so only the file index is shifted.
std::string cut_entry(const RecordedCut& cut) {
  return "CUT " + std::to_string(cut.file + 1) + " " + std::to_string(cut.segment) + " " +
         record_words::identity(cut.identity) + " " + std::to_string(cut.from) + " " + record_words::hex(cut.old) +
         " " + record_words::hex(cut.kept);
}

std::string committed_entry(std::size_t messages) { return "COMMITTED " + std::to_string(messages); }

std::string journal_line(std::size_t number, std::string_view entry) {
  std::string text = "#" + std::to_string(number) + " " + std::string(entry);
  // The check covers the number and the entry, but not the " *" before it or the line end.
  return text + " *" + record_words::check(record_words::crc32(text)) + "\r\n";
}

// The START is put first as a segment made up from the file's own fields, so the result is never
// empty; the SEGMENT entries follow in the record's order.
std::vector<RecordedSegment> CommitRecord::segments_of(std::size_t f) const {
  const QueueFile& file = queue_files[f];
  std::vector<RecordedSegment> found;
  // For a file without messages this is one past the last number, so segment_bytes adds no row.
  std::size_t first = messages.size() + 1;
  for (std::size_t m = 0; m < messages.size(); ++m)
    if (messages[m].queue_file == f) {
      first = m + 1;
      break;
    }
  found.push_back({f, 0, first, file.identity, file.at_start});
  for (const RecordedSegment& segment : segments)
    if (segment.file == f) found.push_back(segment);
  return found;
}

std::string CommitRecord::segment_bytes(const std::vector<RecordedSegment>& of_file, std::size_t s) const {
  const RecordedSegment& segment = of_file[s];
  // A segment runs up to the message its successor names in `upto`, the last one to the final
  // message. With 5 messages and a second segment of upto 3 and first 4, the START covers 1 to 3
  // and the second 4 to 5.
  std::size_t last = s + 1 < of_file.size() ? of_file[s + 1].upto : messages.size();
  // The plan's bytes before the file's first row, for its START: the lead
  // as the plan wrote it.
  const std::string& appended = queue_files[segment.file].appended;
  // Starting from the full size makes a file without rows yield all its appended bytes as the
  // lead.
  std::size_t rows_begin = appended.size();
  for (const RecordedMessage& message : messages)
    if (message.queue_file == segment.file) rows_begin = std::min(rows_begin, message.row_begin);
  std::string bytes = s == 0 ? appended.substr(0, rows_begin) : segment.mark.lead();
  for (std::size_t m = segment.first; m <= last && m <= messages.size(); ++m) {
    const RecordedMessage& message = messages[m - 1];
    // Message numbers run across all queue files, so those of other files can lie within the
    // range.
    if (message.queue_file != segment.file) continue;
    bytes.append(queue_files[segment.file].appended, message.row_begin, message.row_end - message.row_begin);
  }
  return bytes;
}

}  // namespace zandrell
