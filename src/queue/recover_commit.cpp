#include "queue/recover_commit.h"

#include <span>
#include <string>
#include <vector>

#include "log/appending_file.h"
#include "queue/attached_file_copy.h"
#include "queue/commit_record.h"
#include "queue/delete_taken_messages.h"
#include "queue/record_checks.h"

namespace zandrell {
namespace {

// True when `rest`, the bytes of a queue file from the write position of
// `mark`, is what the run's appends of `appended` could have left: a
// prefix of them over the bytes they overwrite (a kill part way through a
// write leaves a prefix of it; a cut-back stopped between its two steps,
// see take_back, leaves one too).
bool left_by_the_run(std::string_view rest, const AppendingFile::Mark& mark, std::string_view appended) {
  std::string_view old = mark.overwritten;
  if (rest.size() >= old.size() && appended.starts_with(rest)) return true;
  if (rest.size() != old.size()) return false;
  for (std::size_t k = 0; k <= old.size() && k <= appended.size(); ++k) {
    if (rest.substr(k) != old.substr(k)) continue;
    if (rest.substr(0, k) == appended.substr(0, k)) return true;
  }
  return false;
}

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
  if (rest.size() > recorded.appended.size() && rest.size() > mark.overwritten.size() &&
      rest.starts_with(recorded.appended)) {
    // Every row of the run, and after them what another program appended
    // since (the mailer's entries): those stay.
    // The record's lines start with the text a write at a mark keeps.
    std::uint64_t end = mark.position + recorded.appended.size();
    AppendingFile::Span own{mark.position + kept_after_mark(mark.overwritten).size(), end};
    if (!cut_out(file, mark.position, std::span(&own, 1), end, Place::recover_queue_file)) return false;
    file.flush_to_disk(Place::recover_queue_file);
    return true;
  }
  if (!left_by_the_run(rest, mark, recorded.appended)) return false;
  if (length == mark.length && rest == mark.overwritten) return true;
  take_back(file, mark, Place::recover_queue_file);
  file.flush_to_disk(Place::recover_queue_file);
  return true;
}

}  // namespace

void recover_commit(Platform& platform, const Settings& settings, ActivityLog& log) {
  std::string text;
  {
    std::unique_ptr<File> file = open_commit_record(platform, false, Place::read_commit_record);
    if (!file) return;
    std::uint64_t length = file->length(Place::read_commit_record);
    text = file->read_at(0, static_cast<std::size_t>(length), Place::read_commit_record);
  }
  std::optional<CommitRecord> record = read_record_text(text);
  if (!record) throw Failure(failure::commit_record, Place::read_commit_record, commit_record_name, "it makes no sense");
  if (!names_only_run_files(*record, settings))
    throw Failure(failure::commit_record, Place::read_commit_record, commit_record_name,
                  "it names a file outside the netmail, queue and TIC target directories");

  std::string what;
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
    DeletesDone done = delete_taken_messages(platform, log, messages, DeletingRun::recovering);
    if (done.failure) std::rethrow_exception(done.failure);
    what = "its commit of " + std::to_string(*record->committed) + " messages finished";
    if (left > 0) what += ", " + std::to_string(left) + " of them left: their queue lines are gone";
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
}

}  // namespace zandrell
