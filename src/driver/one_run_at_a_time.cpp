#include "driver/one_run_at_a_time.h"

#include <algorithm>

#include "driver/help_text.h"
#include "log/activity_log.h"
#include "log/log_file.h"
#include "platform/path_rules.h"

namespace zandrell {
namespace {

std::string waiting_line(const std::string& directory) {
  return "Waiting for the other run in " + printable(directory) + " to end";
}

std::string no_locks_line(const std::string& directory) {
  return "The file system of " + directory + " has no locks: running unlocked there";
}

}  // namespace

// A first run that hangs does not hold the next ones for ever: after ten
// minutes a waiting run gives up with the fatal report, and its waiting
// line in the log says why mail stopped.
RunLocks::RunLocks(Platform& platform, std::string stamp_date)
    : platform_(platform), stamp_date_(std::move(stamp_date)), wait_(platform, stamp_date_) {
  Directory current{"", true, {}, nullptr};
  LockAttempt attempt = try_once(current, Place::open_log);
  if (attempt.outcome == LockAttempt::Outcome::no_locks) {
    ActivityLog(platform_, stamp_date_).report_line(no_locks_text);
  } else if (attempt.outcome != LockAttempt::Outcome::held) {
    attempt = wait_.until_held("", waiting_text, [&] { return try_once(current, Place::wait_for_other_run); });
  }
  current.identity = attempt.directory;
  current.lock = std::move(attempt.lock);
  directories_.push_back(std::move(current));
}

void RunLocks::lock_directories(const std::vector<std::string>& directories) {
  std::vector<Directory> waiting;
  for (const std::string& text : directories) {
    LockAttempt attempt = platform_.lock_directory(text, Place::wait_for_other_run);
    // A lock asked for twice by one process: busy on POSIX, held again on
    // Windows, and let go here as that attempt goes.
    if (attempt.outcome == LockAttempt::Outcome::not_there || known(attempt.directory, waiting)) continue;
    Directory directory{text, false, attempt.directory, std::move(attempt.lock)};
    if (attempt.outcome == LockAttempt::Outcome::busy) {
      waiting.push_back(std::move(directory));
      continue;
    }
    if (attempt.outcome == LockAttempt::Outcome::no_locks)
      ActivityLog(platform_, stamp_date_).report_line(no_locks_line(text));
    directories_.push_back(std::move(directory));
  }
  if (!waiting.empty()) take_in_order(std::move(waiting));
}

bool RunLocks::known(const FileIdentity& identity, const std::vector<Directory>& waiting) const {
  auto same = [&](const Directory& directory) { return directory.identity == identity; };
  return std::any_of(directories_.begin(), directories_.end(), same) ||
         std::any_of(waiting.begin(), waiting.end(), same);
}

LockAttempt RunLocks::try_once(const Directory& directory, Place place) {
  return directory.current ? platform_.lock_run(log_file_name, place) : platform_.lock_directory(directory.text, place);
}

// Tries only, so far, which never close a circle; now the run may wait,
// and lets go of every lock above the lowest one it waits for first.
void RunLocks::take_in_order(std::vector<Directory> waiting) {
  const FileIdentity lowest =
      std::min_element(waiting.begin(), waiting.end(), [](const Directory& a, const Directory& b) {
        return a.identity < b.identity;
      })->identity;
  for (auto held = directories_.begin(); held != directories_.end();) {
    if (held->lock && held->identity > lowest) {
      held->lock.reset();
      waiting.push_back(std::move(*held));
      held = directories_.erase(held);
    } else {
      ++held;
    }
  }
  std::sort(waiting.begin(), waiting.end(),
            [](const Directory& a, const Directory& b) { return a.identity < b.identity; });
  for (Directory& directory : waiting) {
    LockAttempt attempt = try_once(directory, Place::wait_for_other_run);
    if (attempt.outcome == LockAttempt::Outcome::busy)
      attempt = wait_.until_held(directory.text,
                                 directory.current ? std::string(waiting_text) : waiting_line(directory.text),
                                 [&] { return try_once(directory, Place::wait_for_other_run); });
    // It locked a moment ago, for this run or another.
    if (attempt.outcome == LockAttempt::Outcome::no_locks) throw refused_after_held(attempt.refusal);
    if (attempt.outcome == LockAttempt::Outcome::not_there) continue;
    directory.lock = std::move(attempt.lock);
    directories_.push_back(std::move(directory));
  }
}

std::vector<std::string> directories_changed(const Settings& settings) {
  return {std::string(path_rules::split_directory(settings.netmail_dir + "*.MSG").directory),
          std::string(path_rules::split_directory(settings.queue_dir + "Q").directory)};
}

}  // namespace zandrell
