#pragma once
// The activity log, ZANDRELL.LOG, and the stamped progress lines that every
// phase writes to the screen and to the log.

#include <string>
#include <string_view>

#include "log/log_file.h"
#include "platform/platform.h"

namespace zandrell {

inline constexpr char log_file_name[] = "ZANDRELL.LOG";

// `text` as a line may show it: each control byte (below 0x20: CR, LF,
// ESC and the others) and 0x7F made "?". A file name found in a directory
// may hold any of them, and one of them would end the line early, begin a
// forged line of its own or steer the terminal; the length never changes.
std::string printable(std::string_view text);

// Which of its two copies a report line writes first.
enum class ReportOrder { screen_then_log, log_then_screen };

class ActivityLog {
 public:
  // Opens ZANDRELL.LOG in the current directory for appending (created when
  // missing). `date_stamp` is the run's date part, fixed at start-up, so a
  // run that crosses midnight keeps its start date. Closed when destroyed.
  ActivityLog(Platform& platform, std::string date_stamp);

  // Writes the stamped line `stamp` + `printable(text)` once to the screen
  // (ending the screen line) and once to the log (ending it with CR LF), in
  // `order`: no caller need make the names in its lines printable itself.
  // The clock is read anew for each of the two writes. Each log line is
  // complete in the file before this returns.
  void report_line(std::string_view text, ReportOrder order = ReportOrder::screen_then_log);

  // The stamp as of now: date_stamp + time text + one blank.
  std::string stamp();

 private:
  void to_screen(std::string_view text);
  void to_log(std::string_view text);

  Platform& platform_;
  std::string date_stamp_;
  LogFile file_;
};

}  // namespace zandrell
