#include "intake/read_netmail.h"

#include <string>

#include "intake/examine_message.h"
#include "intake/stored_message.h"

namespace zandrell {
namespace {

// The ERROR line of a message that stays although it may be meant for the
// queue; nullptr for the rules that keep a message silently.
const char* error_text(Rule rule) {
  switch (rule) {
    case Rule::name_not_a_file_name:
    case Rule::bad_length:
    case Rule::bad_subject:
    case Rule::unreadable: return "ERROR.  BAD MESSAGE ";
    case Rule::number_too_large:
    case Rule::unnamed_destination: return "ERROR.  CANNOT QUEUE ";
    case Rule::read_only:
    case Rule::read_only_file_system:
    case Rule::directory_not_writable:
    case Rule::owned_by_another_user: return "ERROR.  CANNOT DELETE ";
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::string> find_stored_messages(Platform& platform, const std::string& netmail_dir) {
  return platform.list_files(netmail_dir + "*.MSG", Place::list_netmail);
}

MessageTable read_netmail(Platform& platform, const Settings& settings, ActivityLog& log,
                          std::vector<std::string> message_names) {
  // The listing goes when the pass ends: the table keeps the names it takes.
  MessageTable table(settings.netmail_dir, message_names.size());
  // Asked once: whether a message could be deleted depends on its
  // directory, the same for every one.
  const DirectoryAccess netmail = platform.directory_access(settings.netmail_dir);
  log.report_line("Reading Netmail Messages");
  for (const std::string& name : message_names) {
    MessageRow row;
    Verdict verdict = examine_listed_message(platform, settings, netmail, name, row);
    if (verdict.rule == Rule::taken) {
      table.take(row, name);
      continue;
    }
    if (const char* error = error_text(verdict.rule)) log.report_line(error + to_upper(settings.netmail_dir + name));
  }
  return table;
}

}  // namespace zandrell
