#include "queue/queue_commit.h"

#include <algorithm>
#include <span>

#include "platform/path_rules.h"
#include "queue/delete_taken_messages.h"

namespace zandrell {
namespace {

// The current directory, where the record lies beside the log.
constexpr std::string_view record_directory = "";

}  // namespace

QueueCommit::QueueCommit(Platform& platform, ActivityLog& log, LinesOf lines_of)
    : platform_(platform), log_(log), lines_of_(std::move(lines_of)), queue_files_(platform) {}

void QueueCommit::add_row(const std::string& queue_path, std::size_t key, MessageToDelete message) {
  auto [found, added] = file_index_.emplace(queue_path, files_.size());
  if (added) files_.push_back({queue_path, {}});
  rows_.push_back({found->second, key});
  messages_.push_back(message);
}

void QueueCommit::add_copy(const std::string& path, const std::string& directory) {
  copies_.push_back(path);
  if (std::find(copy_directories_.begin(), copy_directories_.end(), directory) == copy_directories_.end())
    copy_directories_.push_back(directory);
}

void QueueCommit::write_record_text(File& record) {
  // Each file's lines together, in row order: the rows by file.
  std::vector<std::size_t> by_file(rows_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) by_file[r] = r;
  std::stable_sort(by_file.begin(), by_file.end(),
                   [&](std::size_t a, std::size_t b) { return rows_[a].file < rows_[b].file; });
  std::uint64_t written = 0;
  RecordText text([&](std::string_view piece) {
    record.write_at(written, piece, Place::write_commit_record);
    written += piece.size();
  });
  text.begin(std::nullopt);
  std::size_t next = 0;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    text.queue_file(files_[f].path, files_[f].at_start);
    for (; next < by_file.size() && rows_[by_file[next]].file == f; ++next) text.appended(lines_of_(rows_[by_file[next]].key));
  }
  for (const std::string& copy : copies_) text.copy(copy);
  for (const MessageToDelete& m : messages_) text.message(m.path, *m.as_read, m.attributes);
  text.end();
}

void QueueCommit::write_record() {
  std::size_t noted = 0;
  try {
    for (; noted < files_.size(); ++noted) files_[noted].at_start = queue_files_.note_start(files_[noted].path);
  } catch (...) {
    // A queue file that cannot be opened stops the run at the first row
    // that needs it, as a failed append does: the rows before it (which
    // need only the files noted, met first) are still appended.
    if (noted == 0) throw;
    stopped_ = std::current_exception();
    auto first = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.file >= noted; });
    rows_.erase(first, rows_.end());
    messages_.resize(rows_.size());
    files_.resize(noted);
  }
  try {
    std::unique_ptr<File> draft = platform_.create_file(commit_record_draft_name, Place::write_commit_record);
    write_record_text(*draft);
    draft->flush_to_disk(Place::write_commit_record);
    draft.reset();
    platform_.rename_file(commit_record_draft_name, commit_record_name, Place::write_commit_record);
    platform_.flush_directory(record_directory, Place::write_commit_record);
  } catch (...) {
    // Nothing is appended yet: no record is needed, whole or not.
    (void)platform_.remove_file(commit_record_draft_name);
    (void)platform_.remove_file(commit_record_name);
    throw;
  }
}

void QueueCommit::append_rows() {
  write_record();
  state_ = State::appending;
  try {
    for (; appended_rows_ < rows_.size(); ++appended_rows_) {
      const Row& row = rows_[appended_rows_];
      queue_files_.append_row(files_[row.file].path, lines_of_(row.key));
    }
  } catch (...) {
    stopped_ = std::current_exception();  // the first failure in row order
    if (queue_files_.flush_failed()) return take_back_all();
    try {
      queue_files_.take_back_unfinished_row();
    } catch (...) {
      take_back_all();
      if (state_ == State::taken_back) try {
          log_.report_line("Every queue line of this run taken back: a row could not be cut back");
        } catch (...) {
        }
      return;
    }
  }
  state_ = State::appended;
}

void QueueCommit::flush_everything() {
  queue_files_.flush_all();
  // `queue_dir` is a prefix ("QUEUE" without its backslash names files
  // QUEUEQ-...): the directory flushed is the one the queue files are in.
  if (!files_.empty())
    platform_.flush_directory(path_rules::split_directory(files_.front().path).directory,
                              Place::flush_queue_directory);
  for (const std::string& directory : copy_directories_) platform_.flush_directory(directory, Place::flush_copy_directory);
}

void QueueCommit::take_back_all() {
  try {
    // A record that may say committed says so no longer before any line
    // goes: a kill now must not let a later run delete their messages.
    if (committed_mark_written_) record_file_->write_at(state_line_offset(), open_state_line(), Place::mark_commit_record);
    queue_files_.take_back_all();
  } catch (...) {
    state_ = State::left_for_recovery;
    return;
  }
  remove_record();
  state_ = State::taken_back;
}

void QueueCommit::remove_record() {
  record_file_.reset();
  // Left when refused: a later run finds every step of it done already.
  (void)platform_.remove_file(commit_record_name);
}

void QueueCommit::commit() {
  if (state_ == State::appended && appended_rows_ == 0) {
    // The first row failed and was cut back: nothing to make durable.
    remove_record();
    state_ = State::taken_back;
  }
  if (state_ == State::appended) {
    try {
      flush_everything();
      record_file_ = platform_.open_for_update(commit_record_name, Place::mark_commit_record);
      committed_mark_written_ = true;
      record_file_->write_at(state_line_offset(), committed_state_line(appended_rows_), Place::mark_commit_record);
      record_file_->flush_to_disk(Place::mark_commit_record);
    } catch (...) {
      // No message is deleted now, so none of this run's lines may stay.
      take_back_all();
      throw;
    }
    state_ = State::committed;
    DeletesDone done = delete_taken_messages(
        platform_, log_, std::span<const MessageToDelete>(messages_.data(), appended_rows_), DeletingRun::committing);
    if (done.unfinished) {
      record_file_.reset();
      state_ = State::left_for_recovery;
    } else {
      remove_record();
      state_ = State::done;
    }
    if (!stopped_ && done.failure) std::rethrow_exception(done.failure);
  }
  if (stopped_) std::rethrow_exception(stopped_);
}

}  // namespace zandrell
