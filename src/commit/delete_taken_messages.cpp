#include "commit/delete_taken_messages.h"

#include <optional>
#include <string>
#include <vector>

#include "commit/mark_message_sent.h"
#include "intake/stored_message.h"
#include "platform/path_rules.h"

namespace zandrell {
namespace {

// Reports `line`, keeping the first failure instead of throwing it.
void report(ActivityLog& log, const std::string& line, DeletesDone& done) noexcept {
  try {
    log.report_line(line);
  } catch (...) {
    if (!done.failure) done.failure = std::current_exception();
  }
}

}  // namespace

DeletesDone delete_taken_messages(Platform& platform, ActivityLog& log, std::size_t count, const MessageAt& message,
                                  DeletingRun run) {
  DeletesDone done;
  // Given to the disk together, so that the deletes share their waits;
  // what became of each is reported below in the rows' order. Made before
  // the first delete, so that running out of memory deletes nothing.
  std::vector<FileToRemove> batch;
  std::vector<std::size_t> to_mark;
  try {
    batch.reserve(count);
    to_mark.reserve(count);
  } catch (...) {
    done.unfinished = true;  // nothing was deleted
    done.failure = std::current_exception();
    return done;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const MessageToDelete m = message(i);
    batch.emplace_back();
    batch.back().directory = m.directory;
    batch.back().name = m.name;
    batch.back().as_read = m.as_read;
    batch.back().left_by_a_stop = run == DeletingRun::recovering;
  }
  platform.remove_files_as_read(batch);

  // The deletes are on stable storage before the commit record goes, or
  // a power cut could bring back messages whose record is gone.
  std::optional<std::size_t> removed;  // a message removed: all lie in its directory
  for (std::size_t i = 0; i < count; ++i) {
    switch (batch[i].outcome) {
      case RemoveOutcome::removed:
        removed = i;
        break;
      case RemoveOutcome::not_found: break;
      case RemoveOutcome::changed:
        // To a recovering run a changed file may be one its first run
        // marked sent: looked at below, by what the mark leaves as it was.
        if (run == DeletingRun::recovering) to_mark.push_back(i);
        else report(log, "ERROR.  CANNOT DELETE " + to_upper(batch[i].path()) + ", changed since it was read", done);
        break;
      case RemoveOutcome::refused: to_mark.push_back(i); break;
    }
  }
  if (removed) try {
      platform.flush_directory(path_rules::split_directory(batch[*removed].path()).directory,
                               Place::flush_netmail_directory);
    } catch (...) {
      done.unfinished = true;
      if (!done.failure) done.failure = std::current_exception();
    }
  // Marked last, so that a mark that fails leaves no other message behind.
  // One that cannot be marked either comes back in the next run. A file
  // kept under its private name is marked there, where the next run's
  // listing finds it sent.
  KnownBy known_by = run == DeletingRun::recovering ? KnownBy::what_a_mark_leaves : KnownBy::as_read;
  for (std::size_t i : to_mark) {
    const MessageToDelete m = message(i);
    const std::string path = batch[i].stands_at.empty() ? m.path() : batch[i].stands_at;
    bool refused = batch[i].outcome == RemoveOutcome::refused;
    std::string how;
    try {
      Marking marking = mark_message_sent(platform, path, {m.as_read, m.attributes, m.header_check}, known_by);
      // A changed file is the recovering run's only when a mark is in it:
      // marked already, nothing to say; another file, not the run's.
      if (!refused && marking != Marking::marked) continue;
      how = marking == Marking::marked || marking == Marking::was_marked ? ", marked sent" : ", not marked: it comes back";
    } catch (...) {
      done.unfinished = true;
      if (!done.failure) done.failure = std::current_exception();
      how = ", not marked: the next run tries again";
    }
    report(log, "ERROR.  CANNOT DELETE " + to_upper(path) + how, done);
  }
  return done;
}

}  // namespace zandrell
