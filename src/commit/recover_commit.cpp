#include "commit/recover_commit.h"

#include <span>
#include <string>
#include <vector>

#include "log/appending_file.h"
#include "commit/left_by_appends.h"
#include "commit/commit_record.h"
#include "commit/record_checks.h"

namespace zandrell {
namespace {

// Cuts the queue file back as the record says. True when it holds what it
// held before the run; false when it is left as it is.
bool cut_back(Platform& platform, const CommitRecord::QueueFile& recorded) {
  OpenAttempt opened = platform.try_open_for_update(recorded.path, Place::recover_queue_file);
  if (!opened.file) {
    // Gone (the mailer took it): nothing of the run's is left in it.
    if (opened.refusal == failure::file_not_found) return true;
    throw Failure(opened.refusal, Place::recover_queue_file, recorded.path,
                  std::string(reason_of_number(opened.refusal)));
  }
  File& file = *opened.file;
  const AppendingFile::Mark& mark = recorded.at_start;
  std::uint64_t length = file.length(Place::recover_queue_file);
  if (length < mark.length) return false;
  std::string rest = file.read_at(mark.position, static_cast<std::size_t>(length - mark.position),
                                  Place::recover_queue_file);
  if (left_by_appends(rest, mark, recorded.appended)) {
    if (length == mark.length && rest == mark.overwritten) return true;
    take_back(file, mark, Place::recover_queue_file);
    file.flush_to_disk(Place::recover_queue_file);
    return true;
  }
  // The run's rows, and after them what another program appended since
  // (the mailer's entries): those stay, and so does what the first row
  // wrote first (a line end, a DOS tool's text), which ends the line
  // before them.
  std::size_t rows_end = rows_before_others(rest, mark, recorded.appended);
  if (rows_end == 0) return false;
  AppendingFile::Span own{mark.position + mark.lead().size(), mark.position + rows_end};
  if (!cut_out(file, mark.position, std::span(&own, 1), own.to, Place::recover_queue_file)) return false;
  file.flush_to_disk(Place::recover_queue_file);
  return true;
}

}  // namespace

Recovery recover_commit(Platform& platform, const Settings& settings, ActivityLog& log, std::size_t progress_step) {
  std::string text;
  {
    std::unique_ptr<File> file = open_commit_record(platform, false, Place::read_commit_record);
    if (!file) return Recovery::nothing;
    std::uint64_t length = file->length(Place::read_commit_record);
    text = file->read_at(0, static_cast<std::size_t>(length), Place::read_commit_record);
  }
  std::optional<CommitRecord> record = read_record_text(text);
  if (!record) throw Failure(failure::commit_record, Place::read_commit_record, commit_record_name, "it makes no sense");
  if (!names_only_run_files(*record, settings))
    throw Failure(failure::commit_record, Place::read_commit_record, commit_record_name,
                  "it names a file outside the netmail, queue and TIC target directories");

  std::string what;
  Recovery recovery = Recovery::taken_back;
  if (record->committed) {
    // A message whose lines are gone (a backup restored over the queue
    // file, the mailer sent them) stays, and the listing takes it again;
    // one its run deleted already needs no word.
    std::vector<std::string> not_standing = rows_not_standing(platform, *record, *record->committed);
    std::vector<MessageToDelete> messages;
    std::size_t left = 0;
    for (std::size_t m = 0; m < *record->committed; ++m) {
      const RecordedMessage& message = record->messages[m];
      if (not_standing[m].empty()) {
        messages.push_back({message.path, &message.as_read, message.attributes, message.header_check});
      } else if (platform.identity_at(message.path, Place::read_message) == message.as_read.identity) {
        ++left;
        log.report_line(message.path + " left: its queue lines are no longer in " + not_standing[m]);
      }
    }
    finish_commit(platform, log, messages, progress_step);
    what = "its commit of " + std::to_string(*record->committed) + " messages finished";
    if (left > 0) what += ", " + std::to_string(left) + " of them left: their queue lines are gone";
    // A commit of no message made no line; nor did one whose lines are all gone.
    recovery = messages.empty() ? Recovery::nothing : Recovery::commit_finished;
  } else {
    std::size_t kept = 0;
    for (const CommitRecord::QueueFile& file : record->queue_files) {
      if (cut_back(platform, file)) continue;
      ++kept;
      log.report_line("Queue file " + file.path + " left as it is: it changed after the run stopped");
    }
    for (const std::string& copy : record->copies)
      (void)platform.remove_file(copy + std::string(copy_temporary_suffix));
    what = "its queue lines taken back from " + std::to_string(record->queue_files.size() - kept) + " queue files";
  }
  (void)platform.remove_file(commit_record_name);
  log.report_line("Recovered the run that stopped before: " + what);
  return recovery;
}

}  // namespace zandrell
