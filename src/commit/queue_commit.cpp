#include "commit/queue_commit.h"

#include <algorithm>
#include <span>
#include <string>

#include "platform/path_rules.h"
#include "commit/delete_taken_messages.h"

namespace zandrell {
QueueCommit::QueueCommit(Platform& platform, ActivityLog& log, LinesOf lines_of, ListedFiles& listed)
    : platform_(platform), log_(log), lines_of_(std::move(lines_of)), listed_(listed), queue_files_(platform) {}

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

void QueueCommit::append_rows() {
  write_record();
  state_ = State::appending;
  try {
    for (; appended_rows_ < rows_.size(); ++appended_rows_) {
      const Row& row = rows_[appended_rows_];
      const std::string lines = lines_of_(row.key);
      queue_files_.append_row(files_[row.file].path, lines);
      appended_lines_ += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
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
  write_again_where_gone();
  // `queue_dir` is a prefix ("QUEUE" without its backslash names files
  // QUEUEQ-...): the directory flushed is the one the queue files are in.
  if (!files_.empty())
    platform_.flush_directory(path_rules::split_directory(files_.front().path).directory,
                              Place::flush_queue_directory);
  for (const std::string& directory : copy_directories_) platform_.flush_directory(directory, Place::flush_copy_directory);
}

// The mailer sends a queue file and removes it (or puts another in its
// place) whenever it likes: lines flushed into a file no longer at its path
// are lost with it, and their messages must not be deleted. The file now
// at the path (created when none) gets every line again, written after a
// new record naming its state, so that a kill now still takes back exactly
// the run's bytes.
void QueueCommit::write_again_where_gone() {
  std::vector<std::string> gone = queue_files_.gone_or_replaced();
  if (gone.empty()) return;
  for (const std::string& path : gone) {
    std::size_t f = file_index_.at(path);
    files_[f].at_start = queue_files_.start_again(path);
  }
  write_record_file();
  for (std::size_t r = 0; r < appended_rows_; ++r) {
    const std::string& path = files_[rows_[r].file].path;
    if (std::find(gone.begin(), gone.end(), path) != gone.end()) queue_files_.append_row(path, lines_of_(rows_[r].key));
  }
  queue_files_.flush_all();
}

void QueueCommit::take_back_all() {
  std::vector<std::string> left_as_they_are;  // another program wrote there
  try {
    // A record that may say committed says so no longer before any line
    // goes: a kill now must not let a later run delete their messages.
    if (committed_mark_written_) record_file_->write_at(state_line_offset(), open_state_line(), Place::mark_commit_record);
    left_as_they_are = queue_files_.take_back_all();
  } catch (...) {
    state_ = State::left_for_recovery;
    return;
  }
  for (const std::string& path : left_as_they_are) try {
      log_.report_line("Queue file " + path + " left as it is: another program wrote to it during the run");
    } catch (...) {
    }
  remove_record();
  state_ = State::taken_back;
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
      record_file_ = open_commit_record(platform_, true, Place::mark_commit_record);
      committed_mark_written_ = true;
      record_file_->write_at(state_line_offset(), committed_state_line(appended_rows_), Place::mark_commit_record);
      record_file_->flush_to_disk(Place::mark_commit_record);
      // Closed while the deletes run: a run at the least open-file limit
      // has no descriptor to spare for it.
      record_file_.reset();
    } catch (...) {
      // No message is deleted now, so none of this run's lines may stay.
      take_back_all();
      throw;
    }
    state_ = State::committed;
    listed_.queued = appended_lines_;
    DeletesDone done = delete_taken_messages(
        platform_, log_, std::span<const MessageToDelete>(messages_.data(), appended_rows_), DeletingRun::committing);
    if (done.unfinished) {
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
