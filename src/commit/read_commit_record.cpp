// Reading a commit record back (read_record_text in commit_record.h): the
// plan all or nothing, since a later run acts on what it says; then the
// journal's entries, of which only the last may be torn. And telling a
// plan its run stopped writing (plan_cut_short) from one that makes no
// sense.

#include <algorithm>

#include "commit/commit_record.h"
#include "commit/record_words.h"

namespace zandrell {
namespace {

using record_words::number;
using record_words::read_path;
using record_words::split;

constexpr std::string_view line_end = "\r\n";

// The END line of a plan whose bytes before it are `plan`: with their
// check, or in a record of version 3 bare.
std::string end_line(std::string_view plan, bool checked) {
  return checked ? "END *" + record_words::check(record_words::crc32(plan)) : "END";
}

// Each ROW line met: its message (from 0), its queue file, where its bytes
// begin; they end where the file's next row begins, or its bytes.
struct Row {
  std::size_t message, file, begin;
};

bool read_plan_line(std::string_view line, CommitRecord& record, std::vector<bool>& started, std::vector<Row>& rows) {
  std::vector<std::string_view> w = split(line, 1);
  if (w.size() != 2) return false;
  std::string_view kind = w[0], rest = w[1];
  if (kind == "QUEUE") {
    std::optional<std::string> path = read_path(rest);
    if (!path) return false;
    record.queue_files.push_back({std::move(*path), {}, {}, {}});
    started.push_back(false);
  } else if (kind == "COPY") {
    std::optional<std::string> path = read_path(rest);
    if (!path) return false;
    record.copies.push_back(std::move(*path));
  } else if (kind == "MESSAGE") {
    std::vector<std::string_view> f = split(rest, 6);
    RecordedMessage m;
    std::optional<std::string> path = f.size() == 7 ? read_path(f[6]) : std::nullopt;
    if (!path || !record_words::read_identity(f, 0, m.as_read.identity) || !number(f[2], m.as_read.length) ||
        !number(f[3], m.as_read.modified.ticks) || !number(f[4], m.attributes) || !number(f[5], m.header_check))
      return false;
    m.path = std::move(*path);
    record.messages.push_back(std::move(m));
  } else {
    // START, ROW, LINE and BYTES belong to the QUEUE line before them.
    if (record.queue_files.empty()) return false;
    CommitRecord::QueueFile& file = record.queue_files.back();
    if (kind == "START") {
      if (started.back()) return false;
      started.back() = true;
      std::vector<std::string_view> f = split(rest, 5);
      return record_words::read_identity(f, 0, file.identity) && record_words::read_mark(f, 2, file.at_start);
    }
    if (!started.back()) return false;
    if (kind == "ROW") {
      std::size_t n = 0;
      if (!number(rest, n) || n == 0) return false;
      rows.push_back({n - 1, record.queue_files.size() - 1, file.appended.size()});
    } else if (kind == "LINE") {
      file.appended += rest;
      file.appended += line_end;
    } else if (kind == "BYTES") {
      std::optional<std::string> bytes = record_words::from_hex(rest);
      if (!bytes) return false;
      file.appended += *bytes;
    } else {
      return false;
    }
  }
  return true;
}

// Every message has one row.
bool give_rows(CommitRecord& record, const std::vector<Row>& rows) {
  if (rows.size() != record.messages.size()) return false;
  std::vector<bool> has_row(record.messages.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.message >= record.messages.size() || has_row[row.message]) return false;
    has_row[row.message] = true;
    RecordedMessage& m = record.messages[row.message];
    m.queue_file = row.file;
    m.row_begin = row.begin;
    bool last_of_file = i + 1 == rows.size() || rows[i + 1].file != row.file;
    m.row_end = last_of_file ? record.queue_files[row.file].appended.size() : rows[i + 1].begin;
  }
  return true;
}

// An entry's text as journal_line wrote it for entry `n`; nullopt when it
// is not (torn, or another's).
std::optional<std::string_view> entry_text(std::string_view line, std::size_t n) {
  std::string prefix = "#" + std::to_string(n) + " ";
  std::size_t check = line.rfind(" *");
  if (!line.starts_with(prefix) || check == std::string_view::npos || check < prefix.size()) return std::nullopt;
  std::string_view text = line.substr(0, check);
  std::string written = journal_line(n, text.substr(prefix.size()));
  if (written.substr(0, written.size() - 2) != line) return std::nullopt;
  return text.substr(prefix.size());
}

bool file_number(std::string_view word, const CommitRecord& record, std::size_t& f) {
  return number(word, f) && f >= 1 && f <= record.queue_files.size() && (--f, true);
}

bool read_entry(std::string_view entry, CommitRecord& record) {
  if (record.taken_back) return false;  // nothing follows it
  if (entry == taken_back_entry) {
    record.taken_back = true;
    return !record.committed;
  }
  std::vector<std::string_view> w = split(entry, 1);
  if (w.size() != 2) return false;
  if (w[0] == "COMMITTED") {
    std::size_t n = 0;
    if (record.committed || !number(w[1], n) || n > record.messages.size()) return false;
    record.committed = n;
    return true;
  }
  if (record.committed) return false;
  if (w[0] == "SEGMENT") {
    std::vector<std::string_view> f = split(w[1], 8);
    RecordedSegment s;
    if (f.size() != 9 || !file_number(f[0], record, s.file) || !number(f[1], s.upto) || !number(f[2], s.first) ||
        s.first == 0 || s.upto > record.messages.size() || !record_words::read_identity(f, 3, s.identity) ||
        !record_words::read_mark(f, 5, s.mark))
      return false;
    s.entry = record.entries + 1;
    record.segments.push_back(std::move(s));
    return true;
  }
  if (w[0] == "CUT") {
    std::vector<std::string_view> f = split(w[1], 6);
    RecordedCut c;
    if (f.size() != 7 || !file_number(f[0], record, c.file) || !number(f[1], c.segment) ||
        !record_words::read_identity(f, 2, c.identity) || !number(f[4], c.from))
      return false;
    std::optional<std::string> old = record_words::from_hex(f[5]), kept = record_words::from_hex(f[6]);
    if (!old || !kept || kept->size() > old->size()) return false;
    c.old = std::move(*old);
    c.kept = std::move(*kept);
    c.entry = record.entries + 1;
    record.cuts.push_back(std::move(c));
    return true;
  }
  return false;
}

}  // namespace

std::optional<CommitRecord> read_record_text(std::string_view text) {
  CommitRecord record;
  const std::string_view whole = text;
  std::vector<bool> started;  // each queue file's START line met, once
  std::vector<Row> rows;
  std::optional<bool> checked;  // once the header is read: whether END has a check
  bool planned = false;
  for (std::size_t end; !planned && (end = text.find(line_end)) != std::string_view::npos;
       text.remove_prefix(end + 2)) {
    std::string_view line = text.substr(0, end);
    if (!checked) {
      if (line != commit_record_header && line != commit_record_header_3) return std::nullopt;
      checked = line == commit_record_header;
    } else if (line.starts_with("END")) {
      if (line != end_line(whole.substr(0, whole.size() - text.size()), *checked)) return std::nullopt;
      planned = true;
    } else if (!read_plan_line(line, record, started, rows)) {
      return std::nullopt;
    }
  }
  if (!planned || std::find(started.begin(), started.end(), false) != started.end() || !give_rows(record, rows))
    return std::nullopt;
  record.valid_length = whole.size() - text.size();
  // The entries: a line that is not one is the torn last, or nothing
  // written whole.
  while (!text.empty()) {
    std::size_t end = text.find(line_end);
    std::optional<std::string_view> entry =
        end == std::string_view::npos ? std::nullopt : entry_text(text.substr(0, end), record.entries + 1);
    bool last = end == std::string_view::npos || end + 2 == text.size();
    if (!entry) {
      if (last) break;
      return std::nullopt;
    }
    if (!read_entry(*entry, record)) return std::nullopt;
    ++record.entries;
    text.remove_prefix(end + 2);
    record.valid_length = whole.size() - text.size();
  }
  return record;
}

// The first line that begins with END is the plan's: every other line of
// a plan begins with a word of its own, and a path or bytes that could
// make a line of their own are written in hex.
bool plan_cut_short(std::string_view text) {
  const std::string header = std::string(commit_record_header) + std::string(line_end);
  const std::string_view landed = text.substr(0, text.find('\0'));
  if (!std::string_view(header).starts_with(landed) && !text.starts_with(header)) return false;
  const std::size_t end = text.find("\r\nEND");
  if (end == std::string_view::npos) return true;
  const std::size_t line = end + line_end.size();
  const std::size_t line_ends = text.find(line_end, line);
  return line_ends == std::string_view::npos ||
         text.substr(line, line_ends - line) != end_line(text.substr(0, line), true);
}

}  // namespace zandrell
