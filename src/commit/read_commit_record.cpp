// Reading a commit record back (read_record_text in commit_record.h): all
// or nothing, since a later run acts on what it says.

#include "commit/commit_record.h"

#include <algorithm>
#include <charconv>

namespace zandrell {
namespace {

constexpr std::string_view line_end = "\r\n";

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

// A path as record_path wrote it; nullopt for none.
std::optional<std::string> recorded_path(std::string_view text) {
  if (!text.starts_with(commit_record_hex_path_mark)) return text.empty() ? std::nullopt : std::optional(std::string(text));
  std::optional<std::string> bytes = from_hex(text.substr(commit_record_hex_path_mark.size()));
  return bytes && !bytes->empty() ? bytes : std::nullopt;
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

}  // namespace

std::optional<CommitRecord> read_record_text(std::string_view text) {
  CommitRecord record;
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find(line_end)) != std::string_view::npos; text.remove_prefix(end + 2))
    lines.push_back(text.substr(0, end));
  if (!text.empty() || lines.size() < 3 || lines.front() != commit_record_header || lines.back() != "END")
    return std::nullopt;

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
  // Each ROW line met: its message (from 0), its queue file, where its
  // bytes begin; they end where the file's next row begins, or its bytes.
  struct Row {
    std::size_t message, file, begin;
  };
  std::vector<Row> rows;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    std::vector<std::string_view> w = words(lines[i], 1);
    if (w.size() != 2) return std::nullopt;
    std::string_view kind = w[0], rest = w[1];
    if (kind == "QUEUE") {
      std::optional<std::string> path = recorded_path(rest);
      if (!path) return std::nullopt;
      record.queue_files.push_back({std::move(*path), {}, {}});
      started.push_back(false);
    } else if (kind == "COPY") {
      std::optional<std::string> path = recorded_path(rest);
      if (!path) return std::nullopt;
      record.copies.push_back(std::move(*path));
    } else if (kind == "MESSAGE") {
      std::vector<std::string_view> f = words(rest, 6);
      RecordedMessage m;
      std::optional<std::string> path = f.size() == 7 ? recorded_path(f[6]) : std::nullopt;
      if (!path || !number(f[0], m.as_read.identity.volume) || !number(f[1], m.as_read.identity.index) ||
          !number(f[2], m.as_read.length) || !number(f[3], m.as_read.modified.ticks) || !number(f[4], m.attributes) ||
          !number(f[5], m.header_check))
        return std::nullopt;
      m.path = std::move(*path);
      record.messages.push_back(std::move(m));
    } else {
      // START, LINE and BYTES belong to the QUEUE line before them.
      if (record.queue_files.empty()) return std::nullopt;
      CommitRecord::QueueFile& file = record.queue_files.back();
      if (kind == "START") {
        if (started.back()) return std::nullopt;
        started.back() = true;
        std::vector<std::string_view> f = words(rest, 3);
        std::optional<std::string> overwritten = f.size() == 4 ? from_hex(f[2]) : std::nullopt;
        std::optional<std::string> line_end = f.size() == 4 ? from_hex(f[3]) : std::nullopt;
        if (!overwritten || !line_end || !number(f[0], file.at_start.length) ||
            !number(f[1], file.at_start.position) || file.at_start.position > file.at_start.length ||
            overwritten->size() != file.at_start.length - file.at_start.position ||
            (!line_end->empty() && *line_end != "\n" && *line_end != "\r\n") ||
            (!line_end->empty() && file.at_start.position == 0))
          return std::nullopt;
        file.at_start.overwritten = std::move(*overwritten);
        file.at_start.line_end = std::move(*line_end);
      } else if (!started.back()) {
        return std::nullopt;
      } else if (kind == "ROW") {
        std::size_t n = 0;
        if (!number(rest, n) || n == 0) return std::nullopt;
        rows.push_back({n - 1, record.queue_files.size() - 1, file.appended.size()});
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
  // Every message has one row.
  if (rows.size() != record.messages.size()) return std::nullopt;
  std::vector<bool> has_row(record.messages.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.message >= record.messages.size() || has_row[row.message]) return std::nullopt;
    has_row[row.message] = true;
    RecordedMessage& m = record.messages[row.message];
    m.queue_file = row.file;
    m.row_begin = row.begin;
    bool last_of_file = i + 1 == rows.size() || rows[i + 1].file != row.file;
    m.row_end = last_of_file ? record.queue_files[row.file].appended.size() : rows[i + 1].begin;
  }
  return record;
}

}  // namespace zandrell
