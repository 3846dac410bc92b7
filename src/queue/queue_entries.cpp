#include "queue/queue_entries.h"

#include <optional>
#include <string>

#include "log/stamp.h"
#include "platform/path_rules.h"
#include "queue/attach_target_directory.h"
#include "queue/attached_file_copy.h"
#include "queue/copy_batch.h"
#include "commit/queue_commit.h"
#include "intake/queue_file_name.h"
#include "queue/row_entries.h"

namespace zandrell {
namespace {

constexpr std::size_t progress_column = 14;

// Reports every file the row queues; a TIC file is copied first, and is
// reported by its copy's path. Each copy made is added to `commit`.
void report_and_copy(const Settings& settings, const TakenMessage& row, CopyBatch& copies, QueueCommit& commit,
                     ListedFiles& listed) {
  for (const QueuedFile& file : row_entries(row, settings)) {
    if (file.copy) {
      CopyOutcome outcome = copies.copy(file.copy->name, settings.attach_source_dir);
      if (outcome == CopyOutcome::copied)
        commit.add_copy(file.path, std::string(path_rules::split_directory(file.path).directory));
    }
    copies.report(progress_text(row, file.path));
    ++listed.listed;
  }
}

// The row's entry lines, each ending CR LF, as its queue file gets them.
std::string entry_lines(const Settings& settings, const TakenMessage& row) {
  std::string lines;
  for (const QueuedFile& file : row_entries(row, settings)) {
    lines += file.entry;
    lines += "\r\n";
  }
  return lines;
}

}  // namespace

std::size_t progress_fill(std::size_t address_length) {
  return progress_column - (stamp_length + address_length) % progress_column;
}

std::string progress_text(const Routing& row, std::string_view path) {
  std::string text = std::to_string(row.dest_zone) + ":" + std::to_string(row.dest_net) + "/" +
                     std::to_string(row.dest_node) + "." + std::to_string(row.dest_point);
  text.append(progress_fill(text.size()), ' ');
  text += path;
  return text;
}

void write_queue_entries(Platform& platform, const Settings& settings, ActivityLog& log, MessageTable& table,
                         ListedFiles& listed) {
  log.report_line("Writing Queue Entries.", ReportOrder::log_then_screen);
  listed.listing = true;
  AttachTargetDirectory target(platform, settings.attach_target_dir);
  // Counted once: the copies wait and the queue files stay open one after
  // the other, each kind with every file it keeps closed before the next.
  const std::size_t files_left = platform.files_left_to_open();
  QueueCommit commit(
      platform, log, [&](std::size_t r) { return entry_lines(settings, table.row(r)); },
      [&](std::size_t r) -> MessageToDelete {
        const TakenMessage& row = table.row(r);
        return {table.directory(), row.name, &row.as_read, row.attributes, row.header_check};
      },
      listed, files_left);
  {
    CopyBatch copies(platform, log, target, files_left);
    for (std::size_t r = 1; r <= table.taken_count(); ++r)
      if (queue_file_name(table.row(r))) report_and_copy(settings, table.row(r), copies, commit, listed);
    copies.finish();
  }
  commit.expect_rows(table.taken_count());
  for (std::size_t r = 1; r <= table.taken_count(); ++r) {
    const TakenMessage& row = table.row(r);
    if (std::optional<std::string> queue_name = queue_file_name(row))
      commit.add_row(settings.queue_dir + *queue_name, r);
  }
  commit.append_rows();
  commit.commit();
}

}  // namespace zandrell
