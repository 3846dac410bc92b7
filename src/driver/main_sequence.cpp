#include "driver/main_sequence.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "config/read_settings.h"
#include "log/activity_log.h"
#include "log/log_file.h"
#include "driver/help_text.h"
#include "log/stamp.h"
#include "intake/read_netmail.h"
#include "queue/queue_entries.h"
#include "queue/queue_naming.h"

namespace zandrell {
namespace {

// The refusal text when the system cannot run the program; nullopt when it can.
std::optional<std::string> start_up_refusal(const SystemFacts& facts, ProgramNeeds needs) {
  if (!facts.operating_system_ok) return "No DOS 2.0+";
  if (!facts.memory_ok) return "Program too big";
  if (facts.processor < needs.minimum_processor)
    return "No 80" + std::to_string(needs.minimum_processor) + "+";
  return std::nullopt;
}

void show_line(Platform& platform, std::string_view text) {
  platform.write_screen(text);
  platform.end_screen_line();
}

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
// by the steady clock, and the tries are counted as well: a clock that
// stands still (faketime's frozen clock) or jumps back cannot stretch the
// wait past ten minutes of pauses.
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
    if (attempt.outcome == LockAttempt::Outcome::no_locks) throw Failure(attempt.refusal, Place::wait_for_other_run);
    if (std::max(platform.steady_milliseconds() - start, paused) >= longest_wait_milliseconds)
      throw Failure(failure::other_run_went_on, Place::wait_for_other_run);
  }
}

// One run at a time in a directory: a second one waits, before it has
// read anything or written anything but its waiting line, until the first
// has ended, and then does its own work. A first run that hangs does not
// hold the next ones for ever: after ten minutes a waiting run gives up
// with the fatal report, and its waiting line in the log says why mail
// stopped. Only a file system that refuses the very first try runs
// unlocked, and the log says so.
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

// From the opening of the log to the common end.
RunResult run_phases(Platform& platform, const std::string& stamp_date) {
  std::unique_ptr<RunLock> lock = wait_for_other_runs(platform, stamp_date);
  ActivityLog log(platform, stamp_date);
  if (platform.find_files(configuration_file_name).empty()) {
    show_line(platform, missing_configuration_text);
    return RunResult::no_configuration;
  }
  const Settings settings = read_settings(platform);

  const std::vector<std::string> message_names = find_stored_messages(platform, settings.netmail_dir);
  if (message_names.empty()) {
    log.report_line("No Messages in Netmail");
    return RunResult::no_messages;
  }

  MessageTable table = read_netmail(platform, settings, log, message_names);

  if (!name_queue_files(table, log)) return RunResult::nothing_taken;
  write_queue_entries(platform, settings, log, table);
  return RunResult::work_done;
}

}  // namespace

RunResult run_program(Platform& platform, ProgramNeeds needs) {
  if (auto refusal = start_up_refusal(platform.system_facts(), needs)) {
    platform.write_screen(*refusal);
    return RunResult::failure;
  }
  try {
    platform.clear_screen();
    std::string tail = platform.command_tail();
    ClockReading start = platform.now();
    std::string stamp_date = date_stamp(start);
    platform.write_screen(stamp_date + time_text(start));
    platform.write_screen(banner_text);
    show_line(platform, maker_notice);
    if (!tail.empty()) {
      for (std::string_view line : help_lines) show_line(platform, line);
      return RunResult::work_done;
    }
    return run_phases(platform, stamp_date);
  } catch (const Failure& failure) {
    // Every file of the run is closed by now: the failing phase's objects
    // were destroyed on the way here.
    platform.start_screen_line();
    show_line(platform, failure.what());
    return RunResult::failure;
  } catch (const std::bad_alloc&) {
    platform.start_screen_line();
    show_line(platform, Failure(failure::out_of_memory, Place::memory).what());
    return RunResult::failure;
  }
}

}  // namespace zandrell
