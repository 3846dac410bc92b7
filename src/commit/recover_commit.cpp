/*
 * Reads the commit record a stopped run left and brings that commit to one of two ends. If the
 * record holds a committed count, the messages whose rows still stand are finished; if not, the
 * queue files are taken back through the journal. In both cases the record is removed only after
 * that work, so a recovery that is itself stopped leaves it for the next run. The summary line is
 * logged last.
 */
#include "commit/recover_commit.h"

#include <span>
#include <string>
#include <vector>

#include "commit/commit_journal.h"
#include "commit/commit_record.h"
#include "commit/record_checks.h"
#include "commit/take_back_commit.h"

namespace zandrell {

Recovery recover_commit(Platform& platform, const Settings& settings, ActivityLog& log, std::size_t progress_step) {
  std::optional<std::string> text = read_commit_record_text(platform, Place::read_commit_record);
  if (!text) return Recovery::nothing;
  if (plan_cut_short(*text)) {
    // Its run wrote no queue byte: nothing to take back or finish.
    (void)platform.remove_file(commit_record_name);
    // Flushes the current directory, so that the removal of the record lasts through a power cut.
    platform.flush_directory("", Place::recover_queue_file);
    log.report_line("Recovered the run that stopped before: it stopped while writing its commit record, before "
                    "its first queue line; the record removed");
    return Recovery::nothing;
  }
  std::optional<CommitRecord> record = commit_record_in(*text, Place::read_commit_record);
  // Tested before the journal is opened or any named file is used, so a refused record leaves them
  // all as they were.
  if (!names_only_run_files(*record, settings))
    throw Failure(failure::commit_record, Place::read_commit_record, commit_record_name,
                  "it names a file outside the netmail, queue and TIC target directories");
  CommitJournal journal(platform, record->valid_length, record->entries, true);

  std::string what;
  Recovery recovery = Recovery::taken_back;
  if (record->committed) {
    // A message whose lines are gone (a backup restored over the queue
    // file, the mailer sent them) stays, and the listing takes it again;
    // one its run deleted already needs no word.
    std::vector<std::string> not_standing = rows_not_standing(platform, *record, *record->committed);
    std::vector<MessageToDelete> messages;
    std::size_t left = 0;
    // The committed value is a count: the first that many messages belong to the commit.
    for (std::size_t m = 0; m < *record->committed; ++m) {
      const RecordedMessage& message = record->messages[m];
      if (not_standing[m].empty()) {
        // Points into the record's own message, so `record` must stay alive and unchanged until
        // finish_commit returns.
        messages.push_back({"", message.path, &message.as_read, message.attributes, message.header_check});
      } else if (platform.identity_at(message.path, Place::read_message) == message.as_read.identity) {
        // Only a message whose file is still the one the run read is counted and logged.
        ++left;
        log.report_line(message.path + " left: its queue lines are no longer in " + not_standing[m]);
      }
    }
    // Must come before the record is removed: a stop in between would otherwise lose the list of
    // messages still to finish.
    finish_commit(platform, log, messages, progress_step);
    what = "its commit of " + std::to_string(*record->committed) + " messages finished";
    if (left > 0) what += ", " + std::to_string(left) + " of them left: their queue lines are gone";
    // A commit of no message made no line; nor did one whose lines are all gone.
    recovery = messages.empty() ? Recovery::nothing : Recovery::commit_finished;
    (void)platform.remove_file(commit_record_name);
  } else {
    std::size_t kept = 0;
    // The entry is already there when a run stopped between writing it and removing the record;
    // the files are then not touched again.
    if (!record->taken_back) {
      for (const std::string& path :
           take_back_queue_files(platform, *record, journal, every_queue_file(*record), Place::recover_queue_file)) {
        ++kept;
        log.report_line("Queue file " + path + " left as it is: it changed after the run stopped");
      }
      for (const std::string& copy : record->copies)
        (void)platform.remove_file(copy + std::string(copy_temporary_suffix));
    }
    // With 3 queue files and 1 left as it is, this says 2. For a record already taken back, `kept`
    // is 0 and all of them count.
    what = "its queue lines taken back from " + std::to_string(record->queue_files.size() - kept) + " queue files";
    if (record->taken_back) {
      (void)platform.remove_file(commit_record_name);
      platform.flush_directory("", Place::recover_queue_file);
    } else {
      // Journals the taken-back entry before the removal, so a stop between the two leads the next
      // run into the branch above.
      remove_taken_back_record(platform, journal, Place::recover_queue_file);
    }
  }
  log.report_line("Recovered the run that stopped before: " + what);
  return recovery;
}

}  // namespace zandrell
