#include "queue/delete_taken_messages.h"

#include <string>

#include "intake/stored_message.h"

namespace zandrell {

void delete_taken_messages(Platform& platform, ActivityLog& log, const MessageTable& table) {
  for (std::size_t r = 1; r <= table.taken_count(); ++r) {
    const MessageRow& row = table.row(r);
    if (row.queue_name.empty()) continue;  // not queued: the message stays
    if (platform.remove_file(row.message_path) == RemoveOutcome::refused)
      log.report_line("ERROR.  CANNOT DELETE " + to_upper(row.message_path));
  }
}

}  // namespace zandrell
