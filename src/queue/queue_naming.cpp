#include "queue/queue_naming.h"

#include "intake/stored_message.h"

namespace zandrell {

void make_queue_names(const MessageTable& table, ActivityLog& log) {
  for (std::size_t r = 1; r <= table.taken_count(); ++r)
    if (!queue_file_name(table.row(r))) log.report_line("ERROR.  CANNOT QUEUE " + to_upper(table.path_of(r)));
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

bool name_queue_files(const MessageTable& table, ActivityLog& log) {
  if (table.taken_count() == 0) {
    log.report_line("No Messages to Process");
    return false;
  }
  make_queue_names(table, log);
  return true;
}

}  // namespace zandrell
