/*
 * Compares a parsed commit record with the present: its paths, as plain text, with the configured
 * directories, and its messages' rows with what the queue files hold now. The path check opens no
 * file, so it can run before anything the record names is touched. The row check groups messages
 * by queue file, then looks up each row's lines in a set of that file's lines.
 */
#include "commit/record_checks.h"

#include <string_view>
#include <unordered_set>

#include "platform/path_rules.h"

namespace zandrell {
namespace {

constexpr std::string_view line_end = "\r\n";

// An empty directory is a prefix of every path, so the whole path must then be a plain name.
bool run_path(std::string_view path, std::string_view directory) {
  if (!path.starts_with(directory)) return false;
  std::string_view name = path.substr(directory.size());
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (path_rules::is_separator(c)) return false;
  return true;
}

// The lines of `text`, each without its CR LF; a last one without a line
// end too.
template <typename Each>
void each_line(std::string_view text, const Each& each) {
  // "a\r\nb" gives "a" and "b"; "a\r\n" gives "a" alone, with no empty line after it; empty text
  // gives nothing.
  while (!text.empty()) {
    std::size_t end = text.find(line_end);
    each(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + line_end.size());
  }
}

}  // namespace

bool names_only_run_files(const CommitRecord& record, const Settings& settings) {
  for (const CommitRecord::QueueFile& file : record.queue_files)
    if (!run_path(file.path, settings.queue_dir)) return false;
  for (const std::string& copy : record.copies)
    if (!run_path(copy, settings.attach_target_dir)) return false;
  for (const RecordedMessage& message : record.messages)
    if (!run_path(message.path, settings.netmail_dir)) return false;
  return true;
}

std::vector<std::string> rows_not_standing(Platform& platform, const CommitRecord& record, std::size_t count) {
  std::vector<std::string> missing(count);
  std::vector<std::vector<std::size_t>> by_file(record.queue_files.size());
  // Nothing is range-checked here: `count` must be at most the number of messages, and each
  // queue_file a valid index.
  for (std::size_t m = 0; m < count; ++m) by_file[record.messages[m].queue_file].push_back(m);
  for (std::size_t f = 0; f < by_file.size(); ++f) {
    if (by_file[f].empty()) continue;
    const CommitRecord::QueueFile& file = record.queue_files[f];
    std::string text;
    // When no file is opened the text stays empty, so no line of its rows is found.
    if (std::unique_ptr<File> now = platform.open_for_reading(file.path, Place::recover_queue_file))
      text = now->read_at(0, static_cast<std::size_t>(now->length(Place::recover_queue_file)),
                          Place::recover_queue_file);
    // The set holds views into `text`, which must stay unchanged while they are looked up.
    std::unordered_set<std::string_view> standing;
    each_line(text, [&](std::string_view line) { standing.insert(line); });
    for (std::size_t m : by_file[f]) {
      const RecordedMessage& message = record.messages[m];
      std::string_view row = std::string_view(file.appended).substr(message.row_begin, message.row_end - message.row_begin);
      bool stands = true;
      // Whole lines are compared, wherever they stand in the file; a row without lines counts as
      // standing.
      each_line(row, [&](std::string_view line) { stands = stands && standing.contains(line); });
      if (!stands) missing[m] = file.path;
    }
  }
  return missing;
}

}  // namespace zandrell
