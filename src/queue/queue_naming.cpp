#include "queue/queue_naming.h"

#include "intake/stored_message.h"

namespace zandrell {

void make_queue_names(MessageTable& table, ActivityLog& log) {
  for (std::size_t r = 1; r <= table.taken_count(); ++r) {
    MessageRow& row = table.row(r);
    if (auto name = queue_file_name(row))
      row.queue_name = *name;
    else
      log.report_line("ERROR.  CANNOT QUEUE " + to_upper(row.message_path));
  }
}

std::vector<std::string> split_subject(std::string_view subject) {
  std::vector<std::string> pieces;
  for (;;) {
    std::size_t blank = subject.find(' ');
    pieces.emplace_back(subject.substr(0, blank));
    if (blank == std::string_view::npos) return pieces;
    subject.remove_prefix(blank + 1);
  }
}

bool name_queue_files(MessageTable& table, ActivityLog& log) {
  if (table.taken_count() == 0) {
    log.report_line("No Messages to Process");
    return false;
  }
  make_queue_names(table, log);
  return true;
}

}  // namespace zandrell
