#include "commit/queue_commit.h"

#include <algorithm>
#include <span>
#include <string>

#include "commit/delete_taken_messages.h"
#include "commit/take_back_commit.h"
#include "platform/path_rules.h"

namespace zandrell {
QueueCommit::QueueCommit(Platform& platform, ActivityLog& log, LinesOf lines_of, MessageOf message_of,
                         ListedFiles& listed, std::size_t files_left)
    : platform_(platform), log_(log), lines_of_(std::move(lines_of)), message_of_(std::move(message_of)),
      listed_(listed),
      queue_files_(
          platform,
          [this](const std::string& path, const FileIdentity& identity, const AppendingFile::Mark& now) {
            start_segment(path, identity, now);
          },
          files_left) {}

void QueueCommit::expect(State state, Place place) const {
  if (state_ != state) throw Failure(failure::internal, place, "", "a step of the commit out of turn");
}

void QueueCommit::add_row(const std::string& queue_path, std::size_t key) {
  expect(State::gathering, Place::write_commit_record);
  // Rows and files are counted far below 2^32: each row is a message.
  if (key > UINT32_MAX || rows_.size() >= UINT32_MAX)
    throw Failure(failure::internal, Place::write_commit_record, "", "more rows than a commit counts");
  auto [found, added] = file_index_.emplace(queue_path, files_.size());
  if (added) files_.push_back({queue_path, {}});
  rows_.push_back({static_cast<std::uint32_t>(found->second), static_cast<std::uint32_t>(key)});
}

void QueueCommit::expect_rows(std::size_t count) {
  expect(State::gathering, Place::write_commit_record);
  rows_.reserve(count);
}

void QueueCommit::add_copy(const std::string& path, const std::string& directory) {
  expect(State::gathering, Place::write_commit_record);
  copies_.push_back(path);
  if (std::find(copy_directories_.begin(), copy_directories_.end(), directory) == copy_directories_.end())
    copy_directories_.push_back(directory);
}

void QueueCommit::append_rows() {
  expect(State::gathering, Place::write_commit_record);
  write_record();
  state_ = State::appending;
  try {
    for (; appended_rows_ < rows_.size(); ++appended_rows_) {
      const Row& row = rows_[appended_rows_];
      const std::string lines = lines_of_(row.key);
      current_row_ = appended_rows_ + 1;
      queue_files_.append_row(files_[row.file].path, lines);
      appended_lines_ += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    }
  } catch (...) {
    stopped_ = std::current_exception();  // the first failure in row order
    if (!queue_files_.flush_failed().empty()) return take_back_all();
    try {
      queue_files_.take_back_unfinished_row([&](const std::string& path, const FileIdentity& identity,
                                                std::uint64_t from, const std::string& old, const std::string& kept) {
        journal_->append(cut_entry({file_index_.at(path), 0, identity, from, old, kept, 0}),
                         Place::take_back_queue_file);
      });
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

void QueueCommit::start_segment(const std::string& path, const FileIdentity& identity,
                                const AppendingFile::Mark& now) {
  RecordedSegment segment{file_index_.at(path), current_row_ - 1, current_row_, identity, now, 0};
  journal_->append(segment_entry(segment), Place::write_commit_record);
}

// The queue directory goes in the queue files' batch: its names (every
// queue file was created before the record was written) need only be down
// before the COMMITTED entry, as the files do. It takes the one descriptor
// the open queue files leave for a directory (OpenQueueFiles), so the
// copies' directories, rare, come after it, one at a time.
void QueueCommit::flush_everything() {
  // `queue_dir` is a prefix ("QUEUE" without its backslash names files
  // QUEUEQ-...): the directory flushed is the one the queue files are in.
  std::vector<FileToFlush> queue_directory;
  if (!files_.empty())
    queue_directory.push_back({nullptr, Place::flush_queue_directory, false,
                               path_rules::split_directory(files_.front().path).directory});
  queue_files_.flush_all(queue_directory);
  // A file written again may be a new name in the queue directory.
  if (write_again_where_gone() && !files_.empty())
    platform_.flush_directory(queue_directory.front().directory, Place::flush_queue_directory);
  for (const std::string& directory : copy_directories_) platform_.flush_directory(directory, Place::flush_copy_directory);
}

// The mailer sends a queue file and removes it (or puts another in its
// place, or truncates it) whenever it likes: lines flushed into a file no
// longer at its path are lost with it, and their messages must not be
// deleted. What is left of the run's bytes in the file now at the path is
// taken back as the record says, and the file gets every line again from
// a SEGMENT entry, so that a kill now still takes back exactly the run's
// bytes.
bool QueueCommit::write_again_where_gone() {
  std::vector<std::string> gone = queue_files_.gone_or_replaced();
  if (gone.empty()) return false;
  std::vector<std::size_t> indexes;
  for (const std::string& path : gone) indexes.push_back(file_index_.at(path));
  queue_files_.close_all();  // all flushed: opened again by the take-back and start_again
  std::optional<CommitRecord> record = read_commit_record(platform_, Place::check_queue_file);
  if (!record) throw Failure(failure::file_not_found, Place::check_queue_file, commit_record_name);
  (void)take_back_queue_files(platform_, *record, *journal_, indexes, Place::take_back_queue_file);
  std::vector<bool> started(files_.size());
  for (std::size_t r = 0; r < appended_rows_; ++r) {
    const std::size_t f = rows_[r].file;
    const std::string& path = files_[f].path;
    if (std::find(gone.begin(), gone.end(), path) == gone.end()) continue;
    current_row_ = r + 1;
    if (!started[f]) {
      // Its first row: the file at the path starts again, all its rows to come.
      const AppendingFile::Mark& now = queue_files_.start_again(path);
      journal_->append(segment_entry({f, appended_rows_, 1, queue_files_.identity_of(path), now, 0}),
                       Place::write_commit_record);
      started[f] = true;
    }
    queue_files_.append_row(path, lines_of_(rows_[r].key));
  }
  queue_files_.flush_all();
  return true;
}

void QueueCommit::take_back_all() {
  std::vector<std::string> left_as_they_are;  // another program wrote there
  queue_files_.close_all();
  try {
    std::optional<CommitRecord> record = read_commit_record(platform_, Place::take_back_queue_file);
    if (!record) throw Failure(failure::file_not_found, Place::take_back_queue_file, commit_record_name);
    left_as_they_are =
        take_back_queue_files(platform_, *record, *journal_, every_queue_file(*record), Place::take_back_queue_file);
    // A file whose flush failed once holds what the disk holds, which no
    // later flush tells: the record stays for the next run to look.
    if (!queue_files_.flush_failed().empty()) {
      state_ = State::left_for_recovery;
      return;
    }
    remove_taken_back_record(platform_, *journal_, Place::take_back_queue_file);
  } catch (...) {
    state_ = State::left_for_recovery;
    return;
  }
  for (const std::string& path : left_as_they_are) try {
      log_.report_line("Queue file " + path + " left as it is: another program wrote to it during the run");
    } catch (...) {
    }
  state_ = State::taken_back;
}

void QueueCommit::commit() {
  // A failed flush while appending took every line back already.
  if (stopped_ && (state_ == State::taken_back || state_ == State::left_for_recovery)) std::rethrow_exception(stopped_);
  expect(State::appended, Place::mark_commit_record);
  if (appended_rows_ == 0) {
    // The first row failed and was cut back: nothing stands to commit.
    take_back_all();
    if (stopped_) std::rethrow_exception(stopped_);
    return;
  }
  try {
    flush_everything();
  } catch (...) {
    // No message is deleted now, so none of this run's lines may stay.
    take_back_all();
    throw;
  }
  try {
    journal_->append(committed_entry(appended_rows_), Place::mark_commit_record);
  } catch (...) {
    // Once the entry's write began, the disk holds the record committed
    // or not, and the queue files hold the lines for either: nothing more
    // is touched, and the next run finishes the commit or takes it back.
    if (journal_->failed()) {
      state_ = State::left_for_recovery;
      listed_.settled_by_next_run = true;
    } else {
      take_back_all();
    }
    throw;
  }
  state_ = State::committed;
  listed_.queued = appended_lines_;
  DeletesDone done = delete_taken_messages(
      platform_, log_, appended_rows_, [this](std::size_t i) { return message_of_(rows_[i].key); },
      DeletingRun::committing);
  if (done.unfinished) {
    state_ = State::left_for_recovery;
  } else {
    remove_record();
    state_ = State::done;
  }
  if (!stopped_ && done.failure) std::rethrow_exception(done.failure);
  if (stopped_) std::rethrow_exception(stopped_);
}

}  // namespace zandrell
