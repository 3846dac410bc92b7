#include "queue/delete_taken_messages.h"

#include <string>
#include <vector>

#include "intake/mark_message_sent.h"
#include "intake/stored_message.h"

namespace zandrell {

void delete_taken_messages(Platform& platform, ActivityLog& log, const MessageTable& table) {
  std::vector<const MessageRow*> refused;
  for (std::size_t r = 1; r <= table.taken_count(); ++r) {
    const MessageRow& row = table.row(r);
    if (row.queue_name.empty()) continue;  // not queued: the message stays
    switch (platform.remove_file_as_read(row.message_path, row.as_read)) {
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
