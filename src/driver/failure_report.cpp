#include "driver/failure_report.h"

#include "driver/failure_words.h"
#include "driver/show_line.h"
#include "log/activity_log.h"
#include "log/log_file.h"
#include "log/stamp.h"

namespace zandrell {
namespace {

bool log_failed(Place place) { return place == Place::open_log || place == Place::write_log; }

// Writes the log line; "" when it is written, else what the screen line
// adds to say it is not.
std::string to_log(Platform& platform, const Failure& failure, const FailedRun& run, const std::string& words) {
  if (log_failed(failure.place())) return " This report is not in the log.";
  if (run.date_stamp.empty()) return "";
  try {
    LogFile log(platform, log_file_name, Place::open_log);
    log.append(run.date_stamp + time_text(platform.now()) + " " +
                   printable("ERROR.  " + std::string(failure.what()) + ". " + words) + "\r\n",
               Place::write_log);
    return "";
  } catch (const Failure& log_failure) {
    std::string reason = log_failure.reason().empty() ? std::string(reason_of_number(log_failure.number()))
                                                      : log_failure.reason();
    return " This report could not be written to the log " + std::string(log_file_name) + ": " + reason + ".";
  }
}

}  // namespace

void report_failure(Platform& platform, const Failure& failure, const FailedRun& run) noexcept {
  try {
    platform.start_screen_line();
    show_line(platform, failure.what());
  } catch (...) {
    return;
  }
  // What follows needs some memory of its own: a run out of memory may not
  // get it, and then shows the report line alone, as it always did.
  try {
    const std::string words = failure_words(failure) + listed_files_words(run.listed);
    const std::string not_logged = to_log(platform, failure, run, words);
    show_line(platform, printable(words + not_logged));
  } catch (...) {
  }
}

}  // namespace zandrell
