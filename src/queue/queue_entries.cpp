#include "queue/queue_entries.h"

#include <optional>
#include <set>
#include <string>

#include "log/stamp.h"
#include "platform/path_rules.h"
#include "queue/attach_target_directory.h"
#include "queue/attached_file_copy.h"
#include "queue/copy_batch.h"
#include "queue/delete_taken_messages.h"
#include "queue/open_queue_files.h"
#include "queue/row_entries.h"

namespace zandrell {
namespace {

constexpr std::size_t progress_column = 14;

// Reports every file the row queues; a TIC file is copied first, and is
// reported by its copy's path. The directories that received a copy are
// added to `copy_directories`.
void report_and_copy(const Settings& settings, const MessageRow& row, CopyBatch& copies,
                     std::set<std::string>& copy_directories) {
  for (const QueuedFile& file : row_entries(row, settings)) {
    if (file.copy) {
      CopyOutcome outcome = copies.copy(file.copy->name, settings.attach_source_dir);
      if (outcome == CopyOutcome::copied)
        copy_directories.emplace(path_rules::split_directory(file.path).directory);
    }
    copies.report(progress_text(row, file.path));
  }
}

// Appends the row's entry lines to its queue file.
void append_entries(OpenQueueFiles& queue_files, const Settings& settings, const MessageRow& row) {
  std::string lines;
  for (const QueuedFile& file : row_entries(row, settings)) {
    lines += file.entry;
    lines += "\r\n";
  }
  queue_files.append_row(settings.queue_dir + row.queue_name, lines);
}

bool queued(const MessageRow& row) { return !row.queue_name.empty(); }

// Everything the taken messages became must be on stable storage before
// any of them is deleted: the queue files, and the directories that hold
// them (`a_queue_file` is one of them, "" when none was written) and the
// copies.
void make_durable(Platform& platform, OpenQueueFiles& queue_files, const std::string& a_queue_file,
                  const std::set<std::string>& copy_directories) {
  queue_files.flush_all();
  // `queue_dir` is a prefix ("QUEUE" without its backslash names files
  // QUEUEQ-...): the directory flushed is the one the queue files are in.
  if (!a_queue_file.empty())
    platform.flush_directory(path_rules::split_directory(a_queue_file).directory,
                             Place::flush_queue_directory);
  for (const std::string& directory : copy_directories)
    platform.flush_directory(directory, Place::flush_copy_directory);
}

}  // namespace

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
  log.report_line("Writing Queue Entries.", ReportOrder::log_then_screen);
  AttachTargetDirectory target(platform, settings.attach_target_dir);
  std::set<std::string> copy_directories;
  {
    CopyBatch copies(platform, log, target);
    for (std::size_t r = 1; r <= table.taken_count(); ++r)
      if (queued(table.row(r))) report_and_copy(settings, table.row(r), copies, copy_directories);
    copies.finish();
  }

  // A failed append ends the run, but only once its row is cut back and
  // the rows before it are kept and their messages deleted, as after a
  // good run: so the rerun appends each row once.
  std::string a_queue_file;
  std::size_t written = 0;  // rows 1 to `written` are appended whole
  std::optional<Failure> stopped;
  OpenQueueFiles queue_files(platform);
  try {
    for (; written < table.taken_count(); ++written) {
      MessageRow& row = table.row(written + 1);
      if (!queued(row)) continue;
      append_entries(queue_files, settings, row);
      a_queue_file = settings.queue_dir + row.queue_name;
    }
  } catch (const Failure& failure) {
    queue_files.take_back_unfinished_row();
    if (a_queue_file.empty()) throw;
    stopped = failure;
  }

  try {
    make_durable(platform, queue_files, a_queue_file, copy_directories);
  } catch (const Failure&) {
    // No message is deleted now, so none of this run's lines may stay.
    queue_files.take_back_all();
    throw;
  }
  for (std::size_t r = written + 1; r <= table.taken_count(); ++r) table.row(r).queue_name.clear();
  delete_taken_messages(platform, log, table);
  if (stopped) throw *stopped;
}

}  // namespace zandrell
