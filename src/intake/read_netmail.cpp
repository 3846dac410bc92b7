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
    case Rule::bad_length:
    case Rule::bad_subject: return "ERROR.  BAD MESSAGE ";
    case Rule::number_too_large:
    case Rule::unnamed_destination: return "ERROR.  CANNOT QUEUE ";
    case Rule::read_only: return "ERROR.  CANNOT DELETE ";
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::string> find_stored_messages(Platform& platform, const std::string& netmail_dir) {
  return platform.find_files(netmail_dir + "*.MSG");
}

MessageTable read_netmail(Platform& platform, const Settings& settings, ActivityLog& log,
                          const std::vector<std::string>& message_names) {
  MessageTable table(message_names.size());
  log.report_line("Reading Netmail Messages");
  for (const std::string& name : message_names) {
    std::string path = settings.netmail_dir + name;
    MessageRow& row = table.begin_message();
    Verdict verdict = examine_stored_message(platform, settings, path, row);
    if (verdict.rule == Rule::taken) {
      row.message_path = path;
      continue;
    }
    table.skip_message();
    if (const char* error = error_text(verdict.rule)) log.report_line(error + to_upper(path));
  }
  return table;
}

}  // namespace zandrell
