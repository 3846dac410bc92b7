#include "driver/waiting_for_other_runs.h"

#include <algorithm>

#include "driver/show_line.h"
#include "log/activity_log.h"
#include "log/log_file.h"
#include "log/stamp.h"

namespace zandrell {
namespace {

// How long a run waits for the others, and how often it asks meanwhile.
constexpr std::int64_t longest_wait_milliseconds = 10 * 60 * 1000;
constexpr int pause_between_tries_milliseconds = 250;

}  // namespace

std::string held_directory(std::string_view directory) {
  return directory.empty() ? "this directory" : "the directory " + printable(directory);
}

Failure refused_after_held(int refusal) {
  return Failure(refusal, Place::wait_for_other_run, "",
                 "the file system refused to lock, having locked for another run of zandrell");
}

WaitForOtherRuns::WaitForOtherRuns(Platform& platform, std::string stamp_date)
    : platform_(platform), stamp_date_(std::move(stamp_date)) {}

// The line goes to the log while another run may hold the lock and have
// the log open: the log is opened for this line only and closed again; the
// line goes after the other run's lines so far, and that run's next line
// after it (LogFile).
void WaitForOtherRuns::log_waiting_line(std::string_view text) {
  LogFile log(platform_, log_file_name, Place::open_log);
  log.append(stamp_date_ + time_text(platform_.now()) + " " + std::string(text) + "\r\n", Place::write_log);
}

// Time is told by the steady clock, and the pauses are counted as well: a
// clock that stands still or jumps back (a faked one) cannot stretch the
// wait past ten minutes of pauses. The ten minutes are the run's, not each
// lock's: a run that waits for one directory after another still ends
// within them.
LockAttempt WaitForOtherRuns::until_held(std::string_view directory, std::string_view waiting_line,
                                         const std::function<LockAttempt()>& try_lock) {
  if (!first_wait_) first_wait_ = platform_.steady_milliseconds();
  show_line(platform_, waiting_line);
  log_waiting_line(waiting_line);
  for (;;) {
    platform_.pause(pause_between_tries_milliseconds);
    paused_ += pause_between_tries_milliseconds;
    LockAttempt attempt = try_lock();
    if (attempt.outcome == LockAttempt::Outcome::held || attempt.outcome == LockAttempt::Outcome::not_there)
      return attempt;
    // The file system locked a moment ago, for the other run: a refusal
    // now is no proof that it has no locks.
    if (attempt.outcome == LockAttempt::Outcome::no_locks) throw refused_after_held(attempt.refusal);
    if (std::max(platform_.steady_milliseconds() - *first_wait_, paused_) >= longest_wait_milliseconds)
      throw Failure(failure::other_run_went_on, Place::wait_for_other_run, "",
                    "another run of zandrell held " + held_directory(directory) + " for 10 minutes");
  }
}

}  // namespace zandrell
