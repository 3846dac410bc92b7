#include "queue/delete_taken_messages.h"

#include <string>
#include <vector>

#include "intake/mark_message_sent.h"
#include "intake/stored_message.h"

namespace zandrell {

namespace {

bool queued(const MessageRow& row) { return !row.queue_name.empty(); }  // else the message stays

}  // namespace

void delete_taken_messages(Platform& platform, ActivityLog& log, const MessageTable& table) {
  // Given to the disk together, so that the deletes share their waits;
  // what became of each is reported below in the rows' order.
  std::vector<FileToRemove> batch;
  batch.reserve(table.taken_count());
  for (std::size_t r = 1; r <= table.taken_count(); ++r)
    if (queued(table.row(r))) batch.push_back({table.row(r).message_path, &table.row(r).as_read});
  platform.remove_files_as_read(batch);

  std::vector<const MessageRow*> refused;
  const FileToRemove* removal = batch.data();
  for (std::size_t r = 1; r <= table.taken_count(); ++r) {
    const MessageRow& row = table.row(r);
    if (!queued(row)) continue;
    switch ((removal++)->outcome) {
      case RemoveOutcome::removed: case RemoveOutcome::not_found: break;
      case RemoveOutcome::changed: log.report_line("ERROR.  CANNOT DELETE " + to_upper(row.message_path)); break;
      case RemoveOutcome::refused: refused.push_back(&row); break;
    }
  }
  // Marked last, so that a mark that fails leaves no other message behind.
  // One that cannot be marked either comes back in the next run.
  for (const MessageRow* row : refused) {
    (void)mark_message_sent(platform, row->message_path, row->as_read, row->attributes);
    log.report_line("ERROR.  CANNOT DELETE " + to_upper(row->message_path));
  }
}

}  // namespace zandrell
