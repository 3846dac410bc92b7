// Writing a commit record (commit_record.h): its plan, line by line.

#include "commit/commit_record.h"

#include <algorithm>

#include "commit/record_words.h"
#include "intake/stored_message.h"

namespace zandrell {
namespace {

// Plan text gathers in a buffer that goes to the writer in pieces, and a CRC-32 is carried from
// piece to piece, so the closing check covers the whole plan without the plan being held in
// memory. `record_text` drives the same writer over a record already in memory, collects the
// pieces into one string and then adds the journal lines, which stand outside that check.
constexpr std::string_view line_end = "\r\n";
constexpr std::size_t piece_size = 64 * 1024;

}  // namespace

void RecordText::add(std::string_view text) {
  // The size is looked at only after the text is added, so a piece can be longer than `piece_size`
  // and a long text is never split.
  piece_ += text;
  if (piece_.size() < piece_size) return;
  check_ = record_words::crc32(piece_, check_);
  write_(piece_);
  piece_.clear();
}

void RecordText::begin() {
  add(commit_record_header);
  add(line_end);
}

void RecordText::queue_file(std::string_view path, const FileIdentity& identity, const AppendingFile::Mark& at_start) {
  add("QUEUE " + record_words::path(path) + "\r\n");
  add("START " + record_words::identity(identity) + " " + record_words::mark(at_start) + "\r\n");
}

// The appended bytes as LINE lines where they are plain lines ending CR
// LF, the rest as one BYTES line.
void RecordText::appended(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find(line_end);
    // Once a line fails this test, everything left goes into one BYTES line, later plain lines
    // too: "A", CR LF, "B" gives LINE A and then BYTES 42. A call that ends in the middle of a
    // line therefore records that part as BYTES.
    if (end == std::string_view::npos || holds_control_byte(bytes.substr(0, end))) {
      add("BYTES " + record_words::hex(bytes) + "\r\n");
      return;
    }
    add("LINE ");
    // The slice keeps its own CR LF, which also ends the LINE line.
    add(bytes.substr(0, end + line_end.size()));
    bytes.remove_prefix(end + line_end.size());
  }
}

void RecordText::row(std::size_t message) { add("ROW " + std::to_string(message) + "\r\n"); }

void RecordText::copy(std::string_view path) { add("COPY " + record_words::path(path) + "\r\n"); }

void RecordText::message(std::string_view path, const FileFacts& as_read, std::uint16_t attributes,
                         std::uint64_t header_check) {
  add("MESSAGE " + record_words::identity(as_read.identity) + " " + std::to_string(as_read.length) + " " +
      std::to_string(as_read.modified.ticks) + " " + std::to_string(attributes) + " " + std::to_string(header_check) +
      " " + record_words::path(path) + "\r\n");
}

void RecordText::end() {
  // The check is brought up to date before END is added, since END cannot count itself.
  check_ = record_words::crc32(piece_, check_);
  piece_ += "END *" + record_words::check(check_) + "\r\n";
  write_(piece_);
  piece_.clear();
}

std::string record_text(const CommitRecord& record) {
  std::string text;
  RecordText out([&](std::string_view piece) { text += piece; });
  out.begin();
  // Each file's rows in the order of their bytes.
  std::vector<std::vector<std::size_t>> rows_of(record.queue_files.size());
  for (std::size_t m = 0; m < record.messages.size(); ++m) rows_of[record.messages[m].queue_file].push_back(m);
  for (std::size_t f = 0; f < record.queue_files.size(); ++f) {
    const CommitRecord::QueueFile& file = record.queue_files[f];
    out.queue_file(file.path, file.identity, file.at_start);
    std::vector<std::size_t>& rows = rows_of[f];
    std::sort(rows.begin(), rows.end(),
              [&](std::size_t a, std::size_t b) { return record.messages[a].row_begin < record.messages[b].row_begin; });
    // The bytes before the first row, then each row.
    std::string_view bytes = file.appended;
    out.appended(bytes.substr(0, rows.empty() ? bytes.size() : record.messages[rows.front()].row_begin));
    for (std::size_t m : rows) {
      // ROW numbers follow `messages`, not the sorted rows, because the MESSAGE lines below are
      // written in that order: index 0 is ROW 1 wherever its bytes lie.
      out.row(m + 1);
      const RecordedMessage& message = record.messages[m];
      out.appended(bytes.substr(message.row_begin, message.row_end - message.row_begin));
    }
  }
  for (const std::string& copy : record.copies) out.copy(copy);
  for (const RecordedMessage& m : record.messages) out.message(m.path, m.as_read, m.attributes, m.header_check);
  out.end();
  std::size_t n = 0;
  // One counter runs through all the kinds: two segments and a cut become #1, #2 and #3, with
  // segments first even if the cut was journaled between them.
  for (const RecordedSegment& segment : record.segments) text += journal_line(++n, segment_entry(segment));
  for (const RecordedCut& cut : record.cuts) text += journal_line(++n, cut_entry(cut));
  if (record.committed) text += journal_line(++n, committed_entry(*record.committed));
  if (record.taken_back) text += journal_line(++n, taken_back_entry);
  return text;
}

}  // namespace zandrell
