#include "commit/open_queue_files.h"

#include <memory>
#include <string>
#include <vector>

// Putting the queue files right after a failure, and after the mailer took
// one away: what is taken back is the run's own bytes only (see
// AppendingFile::Span and cut_out), so that the mailer's entries stay.

namespace zandrell {

void OpenQueueFiles::take_back_unfinished_row() {
  if (!unfinished_) return;
  QueueFile& file = files_.at(unfinished_->first);
  file.open->take_back(unfinished_->second, Place::take_back_queue_file);
  file.appended_end = file.open->length();
  unfinished_.reset();
}

std::vector<std::string> OpenQueueFiles::take_back_all() {
  std::vector<std::string> left;
  for (auto& [path, file] : files_) {
    if (!file.written) continue;
    // Truncated or replaced: whose bytes stand where cannot be told.
    // Torn among another program's: how far the failed write went cannot.
    bool torn = row_torn(path);
    if (file.disturbed || (torn && file.others_wrote)) {
      left.push_back(path);
      continue;
    }
    std::unique_ptr<File> reopened;
    if (!file.open && !(reopened = reopen_if_same(path, file, Place::take_back_queue_file))) {
      left.push_back(path);  // the run's bytes went with the file that was there
      continue;
    }
    File& raw = file.open ? file.open->raw() : *reopened;
    if (!file.others_wrote && (torn || raw.length(Place::take_back_queue_file) == file.appended_end)) {
      // Nobody else wrote: every byte as it was, a mark's too. A write
      // that failed may have put down any part of its bytes.
      take_back(raw, file.at_start, Place::take_back_queue_file);
    } else if (!cut_out(raw, file.at_start.position, file.own_bytes, file.appended_end,
                        Place::take_back_queue_file)) {
      left.push_back(path);
    }
  }
  return left;
}

// The look first, so that no file is made where none is; the check after
// the open, so that a file put there in between is not taken for the run's.
std::unique_ptr<File> OpenQueueFiles::reopen_if_same(const std::string& path, const QueueFile& file, Place place) {
  if (platform_.identity_at(path, place) != file.identity) return nullptr;
  std::unique_ptr<File> reopened = platform_.open_for_update_alone(path, place);
  if (reopened->facts(place).identity != file.identity) return nullptr;
  return reopened;
}

std::vector<std::string> OpenQueueFiles::gone_or_replaced() {
  std::vector<std::string> gone;
  for (auto& [path, file] : files_)
    if (file.written && (file.rows_lost || platform_.identity_at(path, Place::check_queue_file) != file.identity ||
                         truncated_since(path, file)))
      gone.push_back(path);
  return gone;
}

// Truncated between the last row and now (between a write and its flush,
// or after the flush): the length says so. A closed file is looked at
// through a reader of its own, which takes nothing from the mailer.
bool OpenQueueFiles::truncated_since(const std::string& path, QueueFile& file) {
  std::uint64_t length = 0;
  if (file.open) {
    length = file.open->raw().length(Place::check_queue_file);
  } else {
    std::unique_ptr<File> reader = platform_.open_for_reading(path, Place::check_queue_file);
    if (!reader) return false;
    FileFacts facts = reader->facts(Place::check_queue_file);
    if (facts.identity != file.identity) return false;
    length = facts.length;
  }
  if (length >= file.appended_end) return false;
  note_truncated(file, length);
  return true;
}

const AppendingFile::Mark& OpenQueueFiles::start_again(const std::string& path) {
  QueueFile& file = files_.at(path);
  // Rows written since a reopen found a new file there, which is still at
  // the path: cut out, since every row comes again.
  if (file.rows_lost && !file.own_bytes.empty()) {
    std::unique_ptr<File> reopened;
    File* there = nullptr;
    if (!file.open) there = (reopened = reopen_if_same(path, file, Place::write_queue_file)).get();
    else if (platform_.identity_at(path, Place::check_queue_file) == file.identity) there = &file.open->raw();
    if (there) (void)cut_out(*there, file.at_start.position, file.own_bytes, file.appended_end, Place::write_queue_file);
  }
  if (file.open) {
    file.open.reset();
    recently_used_.erase(file.in_use);
  }
  files_.erase(path);
  return note_start(path);
}

}  // namespace zandrell
