#include "queue/queue_entries.h"

#include <set>
#include <string>

#include "log/stamp.h"
#include "intake/stored_message.h"
#include "platform/path_rules.h"
#include "queue/attach_target_directory.h"
#include "queue/attached_file_copy.h"
#include "queue/open_queue_files.h"

namespace zandrell {
namespace {

constexpr std::size_t name_window = 12;
constexpr std::size_t progress_column = 14;

std::string_view last_characters(std::string_view text, std::size_t n) {
  return text.substr(text.size() - std::min(text.size(), n));
}

// Reports every attached file; a TIC file is copied first and from then on
// named by its copy in the target directory. The directories that received
// a copy are added to `copy_directories`.
void report_and_copy(Platform& platform, const Settings& settings, ActivityLog& log, MessageRow& row,
                     AttachTargetDirectory& target, std::set<std::string>& copy_directories) {
  for (std::size_t j = 1; j < row.attach_names.size(); ++j) {
    std::string& name = row.attach_names[j];
    if (std::optional<std::string> copy_name = tic_copy_name(name)) {
      CopyOutcome outcome = copy_attached_file(platform, log, *copy_name, settings.attach_source_dir, target);
      name = target.path_of(*copy_name);
      if (outcome == CopyOutcome::copied)
        copy_directories.emplace(path_rules::split_directory(name).directory);
    }
    if (!name.empty()) log.report_line(progress_text(row, name), Order::log_then_screen);
  }
}

// Rewrites the row's names into entry lines and appends them to its queue file.
void append_entries(OpenQueueFiles& queue_files, const Settings& settings, MessageRow& row) {
  std::string_view prefix = priority_prefix(row.attributes, row.immediate);
  std::string lines;
  for (std::size_t j = 1; j < row.attach_names.size(); ++j) {
    std::string& name = row.attach_names[j];
    if (name.empty()) continue;
    name = queue_entry(prefix, name);
    lines += name;
    lines += "\r\n";
  }
  queue_files.append_row(settings.queue_dir + row.queue_name, lines);
}

bool queued(const MessageRow& row) { return !row.queue_name.empty(); }

}  // namespace

std::string_view priority_prefix(std::uint16_t attributes, std::uint8_t immediate) {
  if (attribute_bit(attributes, attribute::crash) == 1) return "C T ";
  if (attribute_bit(attributes, attribute::hold) == 1) return "H T ";
  if (immediate == 1) return "I T ";
  return "N T ";
}

std::string name_part(std::string_view path) {
  std::string_view last = last_characters(path, name_window);
  std::size_t separator = last.rfind('\\');
  return std::string(separator == std::string_view::npos ? last : last.substr(separator + 1));
}

std::optional<std::string> tic_copy_name(std::string_view attach_name) {
  if (!attach_name.ends_with("TIC")) return std::nullopt;
  return std::string(last_characters(attach_name, name_window));
}

std::string queue_entry(std::string_view prefix, std::string_view path) {
  std::string entry(prefix);
  entry += path;
  entry += ' ';
  entry += name_part(path);
  entry += " K";
  return entry;
}

std::size_t progress_fill(std::size_t address_length) {
  return progress_column - (stamp_length + address_length) % progress_column;
}

std::string progress_text(const MessageRow& row, std::string_view path) {
  std::string text = std::to_string(row.dest_zone) + ":" + std::to_string(row.dest_net) + "/" +
                     std::to_string(row.dest_node) + "." + std::to_string(row.dest_point);
  text.append(progress_fill(text.size()), ' ');
  text += path;
  return text;
}

void write_queue_entries(Platform& platform, const Settings& settings, ActivityLog& log, MessageTable& table) {
  log.report_line("Writing Queue Entries.", Order::log_then_screen);
  AttachTargetDirectory target(platform, settings.attach_target_dir);
  std::set<std::string> copy_directories;
  for (std::size_t r = 1; r <= table.taken_count(); ++r)
    if (queued(table.row(r))) report_and_copy(platform, settings, log, table.row(r), target, copy_directories);

  std::string a_queue_file;
  OpenQueueFiles queue_files(platform);
  for (std::size_t r = 1; r <= table.taken_count(); ++r) {
    MessageRow& row = table.row(r);
    if (!queued(row)) continue;
    append_entries(queue_files, settings, row);
    a_queue_file = settings.queue_dir + row.queue_name;
  }

  // Everything the taken messages became must be on stable storage before
  // any of them is deleted.
  queue_files.flush_all();
  // `queue_dir` is a prefix ("QUEUE" without its backslash names files
  // QUEUEQ-...): the directory flushed is the one the queue files are in.
  if (!a_queue_file.empty())
    platform.flush_directory(path_rules::split_directory(a_queue_file).directory,
                             Place::flush_queue_directory);
  for (const std::string& directory : copy_directories)
    platform.flush_directory(directory, Place::flush_copy_directory);
}

}  // namespace zandrell
