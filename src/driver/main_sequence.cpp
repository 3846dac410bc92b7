#include "driver/main_sequence.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "config/read_settings.h"
#include "driver/failure_report.h"
#include "log/activity_log.h"
#include "driver/help_text.h"
#include "driver/one_run_at_a_time.h"
#include "driver/show_line.h"
#include "log/stamp.h"
#include "intake/read_netmail.h"
#include "queue/queue_entries.h"
#include "queue/queue_naming.h"
#include "commit/recover_commit.h"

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

// The files a run keeps open at once at the most beside the screen, when
// it must: the log, the run locks (on POSIX a descriptor of the current,
// the netmail and the queue directory each), and a file being worked on
// with its directory (a queue file and the queue directory it flushes, a
// TIC copy's source and the copy).
constexpr std::size_t least_files_to_open = 6;

// A process that may open fewer files than a run needs ends before it
// touches any, with a failure that says so, rather than part way through.
void require_files_to_open(Platform& platform) {
  if (std::size_t left = platform.files_left_to_open(); left < least_files_to_open)
    throw Failure(failure::too_many_files, Place::open_file_limit, "",
                  "the process may open " + std::to_string(left) + " more files, and a run needs " +
                      std::to_string(least_files_to_open));
}

// From the opening of the log to the common end. The run locks, once
// taken, are held in `locks` past the end of the phases, through the
// report of a failure that ends them; `run` is told what the run has got to.
RunResult run_phases(Platform& platform, std::optional<RunLocks>& locks, FailedRun& run) {
  const std::string& stamp_date = run.date_stamp;
  require_files_to_open(platform);
  locks.emplace(platform, stamp_date);
  ActivityLog log(platform, stamp_date);
  if (platform.find_files(configuration_file_name, Place::find_configuration).empty()) {
    show_line(platform, missing_configuration_text);
    return RunResult::no_configuration;
  }
  const Settings settings = read_settings(platform);
  locks->lock_directories(directories_changed(settings));
  // The lines of a stopped run's commit that this run finishes are its
  // work as much as lines it queues itself: the mailer is yet to hear of
  // them, and hears when the run ends with work done.
  const bool finished_commit = recover_commit(platform, settings, log) == Recovery::commit_finished;
  auto unless_finished = [finished_commit](RunResult none_taken) {
    return finished_commit ? RunResult::work_done : none_taken;
  };

  std::vector<std::string> message_names = find_stored_messages(platform, settings.netmail_dir);
  if (message_names.empty()) {
    log.report_line("No Messages in Netmail");
    return unless_finished(RunResult::no_messages);
  }

  MessageTable table = read_netmail(platform, settings, log, std::move(message_names));

  if (!name_queue_files(table, log)) return unless_finished(RunResult::nothing_taken);
  write_queue_entries(platform, settings, log, table, run.listed);
  return RunResult::work_done;
}

}  // namespace

RunResult run_program(Platform& platform, ProgramNeeds needs) {
  if (auto refusal = start_up_refusal(platform.system_facts(), needs)) {
    platform.write_screen(*refusal);
    return RunResult::failure;
  }
  FailedRun run;
  std::optional<RunLocks> locks;
  try {
    platform.clear_screen();
    std::string tail = platform.command_tail();
    ClockReading start = platform.now();
    run.date_stamp = date_stamp(start);
    const std::string& stamp_date = run.date_stamp;
    platform.write_screen(stamp_date + time_text(start));
    platform.write_screen(banner_text);
    show_line(platform, maker_notice);
    if (!tail.empty()) {
      for (std::string_view line : help_lines) show_line(platform, line);
      return RunResult::work_done;
    }
    return run_phases(platform, locks, run);
  } catch (const Failure& failure) {
    // Every file of the run but the run locks is closed by now: the failing
    // phase's objects were destroyed on the way here.
    report_failure(platform, failure, run);
    return RunResult::failure;
  } catch (const std::bad_alloc&) {
    report_failure(platform, Failure(failure::out_of_memory, Place::memory), run);
    return RunResult::failure;
  }
}

}  // namespace zandrell
