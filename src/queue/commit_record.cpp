#include "queue/commit_record.h"

#include <algorithm>
#include <charconv>

namespace zandrell {
namespace {

constexpr std::string_view header = "ZANDRELL COMMIT RECORD 1";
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

std::optional<std::string> from_hex(std::string_view text) {
  if (text == "-") return std::string();
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// A plain line: no control byte, so that it reads back as written.
bool plain(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// The words of a line: `count` blank-separated ones, then the rest whole.
std::vector<std::string_view> words(std::string_view line, std::size_t count) {
  std::vector<std::string_view> found;
  while (found.size() < count) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) break;
    found.push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  found.push_back(line);
  return found;
}

template <typename Number>
bool number(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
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
  add("QUEUE " + std::string(path) + "\r\n");
  add("START " + std::to_string(at_start.length) + " " + std::to_string(at_start.position) + " " +
      hex(at_start.overwritten) + "\r\n");
}

// The appended bytes as LINE lines where they are plain lines ending CR
// LF, the rest as one BYTES line.
void RecordText::appended(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find(line_end);
    if (end == std::string_view::npos || !plain(bytes.substr(0, end))) {
      add("BYTES " + hex(bytes) + "\r\n");
      return;
    }
    add("LINE ");
    add(bytes.substr(0, end + line_end.size()));
    bytes.remove_prefix(end + line_end.size());
  }
}

void RecordText::copy(std::string_view path) { add("COPY " + std::string(path) + "\r\n"); }

void RecordText::message(std::string_view path, const FileFacts& as_read, std::uint16_t attributes) {
  add("MESSAGE " + std::to_string(as_read.identity.volume) + " " + std::to_string(as_read.identity.index) + " " +
      std::to_string(as_read.length) + " " + std::to_string(as_read.modified.ticks) + " " +
      std::to_string(attributes) + " " + std::string(path) + "\r\n");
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
  for (const CommitRecord::QueueFile& file : record.queue_files) {
    out.queue_file(file.path, file.at_start);
    out.appended(file.appended);
  }
  for (const std::string& copy : record.copies) out.copy(copy);
  for (const RecordedMessage& m : record.messages) out.message(m.path, m.as_read, m.attributes);
  out.end();
  return text;
}

std::optional<CommitRecord> read_record_text(std::string_view text) {
  CommitRecord record;
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find(line_end)) != std::string_view::npos; text.remove_prefix(end + 2))
    lines.push_back(text.substr(0, end));
  if (!text.empty() || lines.size() < 3 || lines.front() != header || lines.back() != "END") return std::nullopt;

  std::string_view state = lines[1];
  while (state.ends_with(' ')) state.remove_suffix(1);
  if (state.starts_with("STATE COMMITTED ")) {
    std::size_t n = 0;
    if (!number(state.substr(16), n)) return std::nullopt;
    record.committed = n;
  } else if (state != "STATE OPEN") {
    return std::nullopt;
  }

  std::vector<bool> started;  // each queue file's START line met, once
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    std::vector<std::string_view> w = words(lines[i], 1);
    if (w.size() != 2) return std::nullopt;
    std::string_view kind = w[0], rest = w[1];
    if (kind == "QUEUE") {
      if (rest.empty()) return std::nullopt;
      record.queue_files.push_back({std::string(rest), {}, {}});
      started.push_back(false);
    } else if (kind == "COPY") {
      if (rest.empty()) return std::nullopt;
      record.copies.emplace_back(rest);
    } else if (kind == "MESSAGE") {
      std::vector<std::string_view> f = words(rest, 5);
      RecordedMessage m;
      if (f.size() != 6 || f[5].empty() || !number(f[0], m.as_read.identity.volume) ||
          !number(f[1], m.as_read.identity.index) || !number(f[2], m.as_read.length) ||
          !number(f[3], m.as_read.modified.ticks) || !number(f[4], m.attributes))
        return std::nullopt;
      m.path = f[5];
      record.messages.push_back(std::move(m));
    } else {
      // START, LINE and BYTES belong to the QUEUE line before them.
      if (record.queue_files.empty()) return std::nullopt;
      CommitRecord::QueueFile& file = record.queue_files.back();
      if (kind == "START") {
        if (started.back()) return std::nullopt;
        started.back() = true;
        std::vector<std::string_view> f = words(rest, 2);
        std::optional<std::string> overwritten = f.size() == 3 ? from_hex(f[2]) : std::nullopt;
        if (!overwritten || !number(f[0], file.at_start.length) || !number(f[1], file.at_start.position) ||
            file.at_start.position > file.at_start.length ||
            overwritten->size() != file.at_start.length - file.at_start.position)
          return std::nullopt;
        file.at_start.overwritten = std::move(*overwritten);
      } else if (!started.back()) {
        return std::nullopt;
      } else if (kind == "LINE") {
        file.appended += rest;
        file.appended += line_end;
      } else if (kind == "BYTES") {
        std::optional<std::string> bytes = from_hex(rest);
        if (!bytes) return std::nullopt;
        file.appended += *bytes;
      } else {
        return std::nullopt;
      }
    }
  }
  if (record.committed && *record.committed > record.messages.size()) return std::nullopt;
  if (std::find(started.begin(), started.end(), false) != started.end()) return std::nullopt;
  return record;
}

}  // namespace zandrell
