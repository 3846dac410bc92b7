#include "log/activity_log.h"

#include "log/stamp.h"

namespace zandrell {

std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  return shown;
}

ActivityLog::ActivityLog(Platform& platform, std::string date_stamp)
    : platform_(platform), date_stamp_(std::move(date_stamp)), file_(platform, log_file_name, Place::open_log) {}

std::string ActivityLog::stamp() { return date_stamp_ + time_text(platform_.now()) + " "; }

void ActivityLog::report_line(std::string_view text, ReportOrder order) {
  const std::string shown = printable(text);
  if (order == ReportOrder::screen_then_log) {
    to_screen(shown);
    to_log(shown);
  } else {
    to_log(shown);
    to_screen(shown);
  }
}

void ActivityLog::to_screen(std::string_view text) {
  platform_.write_screen(stamp());
  platform_.write_screen(text);
  platform_.end_screen_line();
}

void ActivityLog::to_log(std::string_view text) {
  std::string line = stamp();
  line += text;
  line += "\r\n";
  file_.append(line, Place::write_log);
}

}  // namespace zandrell
