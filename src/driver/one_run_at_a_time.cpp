#include "driver/one_run_at_a_time.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "driver/help_text.h"
#include "driver/show_line.h"
#include "log/activity_log.h"
#include "log/log_file.h"
#include "log/stamp.h"

namespace zandrell {
namespace {

// How long a run waits for the other one, and how often it asks meanwhile.
constexpr std::int64_t longest_wait_milliseconds = 10 * 60 * 1000;
constexpr int pause_between_tries_milliseconds = 250;

// A stamped line in the log while another run holds the lock and has the
// log open: the log is opened for this line only and closed again; the
// line goes after the other run's lines so far, and that run's next line
// after it (LogFile).
void log_while_other_run_holds_lock(Platform& platform, const std::string& stamp_date, std::string_view text) {
  LogFile log(platform, log_file_name, Place::open_log);
  log.append(stamp_date + time_text(platform.now()) + " " + std::string(text) + "\r\n", Place::write_log);
}

// Tries the lock until it is free, for ten minutes at most. Time is told
// by the steady clock, and the pauses are counted as well: a clock that
// stands still or jumps back (a faked one) cannot stretch the wait past
// ten minutes of pauses.
std::unique_ptr<RunLock> wait_until_lock_is_free(Platform& platform) {
  const std::int64_t start = platform.steady_milliseconds();
  for (std::int64_t paused = 0;;) {
    platform.pause(pause_between_tries_milliseconds);
    paused += pause_between_tries_milliseconds;
    LockAttempt attempt = platform.lock_run(log_file_name, Place::wait_for_other_run);
    if (attempt.outcome == LockAttempt::Outcome::held) return std::move(attempt.lock);
    // The file system locked a moment ago, for the other run: a refusal
    // now is no proof that it has no locks, and the run must not go on
    // beside the other one.
    if (attempt.outcome == LockAttempt::Outcome::no_locks)
      throw Failure(attempt.refusal, Place::wait_for_other_run, "",
                    "the file system refused to lock, having locked for another run of zandrell");
    if (std::max(platform.steady_milliseconds() - start, paused) >= longest_wait_milliseconds)
      throw Failure(failure::other_run_went_on, Place::wait_for_other_run, "",
                    "another run of zandrell held it for 10 minutes");
  }
}

}  // namespace

// A first run that hangs does not hold the next ones for ever: after ten
// minutes a waiting run gives up with the fatal report, and its waiting
// line in the log says why mail stopped.
std::unique_ptr<RunLock> wait_for_other_runs(Platform& platform, const std::string& stamp_date) {
  LockAttempt attempt = platform.lock_run(log_file_name, Place::open_log);
  switch (attempt.outcome) {
    case LockAttempt::Outcome::held:
      return std::move(attempt.lock);
    case LockAttempt::Outcome::no_locks:
      ActivityLog(platform, stamp_date).report_line(no_locks_text);
      return nullptr;
    case LockAttempt::Outcome::busy:
      break;
  }
  show_line(platform, waiting_text);
  log_while_other_run_holds_lock(platform, stamp_date, waiting_text);
  return wait_until_lock_is_free(platform);
}

}  // namespace zandrell
