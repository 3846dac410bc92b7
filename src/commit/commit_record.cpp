// Writing a commit record (commit_record.h): its layout, line by line.

#include "commit/commit_record.h"

#include <algorithm>

#include "intake/stored_message.h"

namespace zandrell {
namespace {

constexpr std::string_view header = commit_record_header;
constexpr std::string_view line_end = "\r\n";
// "STATE COMMITTED " and the largest count fit; shorter states are padded.
constexpr std::size_t state_width = 36;

std::string padded(std::string text) {
  text.resize(state_width, ' ');
  return text;
}

std::string hex(std::string_view bytes) {
  if (bytes.empty()) return "-";
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    auto c = static_cast<unsigned char>(byte);
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// A path as the record writes it: as it is, or in hex after the mark
// (commit_record_hex_path_mark).
std::string record_path(std::string_view path) {
  constexpr std::string_view mark = commit_record_hex_path_mark;
  if (holds_control_byte(path) || path.starts_with(mark)) return std::string(mark) + hex(path);
  return std::string(path);
}

constexpr std::size_t piece_size = 64 * 1024;

}  // namespace

std::uint64_t state_line_offset() { return header.size() + line_end.size(); }

std::string committed_state_line(std::size_t messages) {
  return padded("STATE COMMITTED " + std::to_string(messages));
}

std::string open_state_line() { return padded("STATE OPEN"); }

void RecordText::add(std::string_view text) {
  piece_ += text;
  if (piece_.size() < piece_size) return;
  write_(piece_);
  piece_.clear();
}

void RecordText::begin(std::optional<std::size_t> committed) {
  add(header);
  add(line_end);
  add(committed ? committed_state_line(*committed) : open_state_line());
  add(line_end);
}

void RecordText::queue_file(std::string_view path, const AppendingFile::Mark& at_start) {
  add("QUEUE " + record_path(path) + "\r\n");
  add("START " + std::to_string(at_start.length) + " " + std::to_string(at_start.position) + " " +
      hex(at_start.overwritten) + " " + hex(at_start.line_end) + "\r\n");
}

// The appended bytes as LINE lines where they are plain lines ending CR
// LF, the rest as one BYTES line.
void RecordText::appended(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find(line_end);
    if (end == std::string_view::npos || holds_control_byte(bytes.substr(0, end))) {
      add("BYTES " + hex(bytes) + "\r\n");
      return;
    }
    add("LINE ");
    add(bytes.substr(0, end + line_end.size()));
    bytes.remove_prefix(end + line_end.size());
  }
}

void RecordText::row(std::size_t message) { add("ROW " + std::to_string(message) + "\r\n"); }

void RecordText::copy(std::string_view path) { add("COPY " + record_path(path) + "\r\n"); }

void RecordText::message(std::string_view path, const FileFacts& as_read, std::uint16_t attributes,
                         std::uint64_t header_check) {
  add("MESSAGE " + std::to_string(as_read.identity.volume) + " " + std::to_string(as_read.identity.index) + " " +
      std::to_string(as_read.length) + " " + std::to_string(as_read.modified.ticks) + " " +
      std::to_string(attributes) + " " + std::to_string(header_check) + " " + record_path(path) + "\r\n");
}

void RecordText::end() {
  add("END\r\n");
  if (!piece_.empty()) write_(piece_);
  piece_.clear();
}

std::string record_text(const CommitRecord& record) {
  std::string text;
  RecordText out([&](std::string_view piece) { text += piece; });
  out.begin(record.committed);
  // Each file's rows in the order of their bytes.
  std::vector<std::vector<std::size_t>> rows_of(record.queue_files.size());
  for (std::size_t m = 0; m < record.messages.size(); ++m) rows_of[record.messages[m].queue_file].push_back(m);
  for (std::size_t f = 0; f < record.queue_files.size(); ++f) {
    const CommitRecord::QueueFile& file = record.queue_files[f];
    out.queue_file(file.path, file.at_start);
    std::vector<std::size_t>& rows = rows_of[f];
    std::sort(rows.begin(), rows.end(),
              [&](std::size_t a, std::size_t b) { return record.messages[a].row_begin < record.messages[b].row_begin; });
    // The bytes before the first row, then each row.
    std::string_view bytes = file.appended;
    out.appended(bytes.substr(0, rows.empty() ? bytes.size() : record.messages[rows.front()].row_begin));
    for (std::size_t m : rows) {
      out.row(m + 1);
      const RecordedMessage& message = record.messages[m];
      out.appended(bytes.substr(message.row_begin, message.row_end - message.row_begin));
    }
  }
  for (const std::string& copy : record.copies) out.copy(copy);
  for (const RecordedMessage& m : record.messages) out.message(m.path, m.as_read, m.attributes, m.header_check);
  out.end();
  return text;
}

}  // namespace zandrell
