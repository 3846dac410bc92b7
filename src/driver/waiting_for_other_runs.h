#pragma once
// The wait of a run for the locks other runs hold: one bound for all of
// them, from the first wait on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell {

// How a fatal report names the directory `directory` whose lock another
// run held: "this directory" for the current one (""), else "the
// directory " and its text.
std::string held_directory(std::string_view directory);

// The failure when the file system refuses a lock (`refusal`) after it
// locked for another run: no proof that it has no locks, so the run must
// not go on beside that one.
Failure refused_after_held(int refusal);

class WaitForOtherRuns {
 public:
  // Waiting lines are stamped with `stamp_date` and the time.
  WaitForOtherRuns(Platform& platform, std::string stamp_date);

  // For the lock of `directory` (a directory text as in the settings, ""
  // for the current one) another run holds now: shows `waiting_line` and writes it
  // stamped to the log, then calls `try_lock` four times a second until
  // it gives held (or not_there: nothing left to lock), which it returns.
  // Ten minutes on the steady clock after the run's first wait, for this
  // lock or an earlier one, it throws failure::other_run_went_on at
  // Place::wait_for_other_run; no_locks now, after the lock was found
  // held, throws the refusal there, never letting the run go on beside
  // the holder.
  LockAttempt until_held(std::string_view directory, std::string_view waiting_line,
                         const std::function<LockAttempt()>& try_lock);

 private:
  void log_waiting_line(std::string_view text);

  Platform& platform_;
  std::string stamp_date_;
  std::optional<std::int64_t> first_wait_;
  std::int64_t paused_ = 0;
};

}  // namespace zandrell
