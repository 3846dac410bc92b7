#include "commit/open_queue_files.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commit/take_back_commit.h"

// A row a failed write left, and the files the mailer took away while the
// run had them: what became of the run's bytes there.

namespace zandrell {

void OpenQueueFiles::take_back_unfinished_row(const JournalCut& journal) {
  if (!unfinished_) return;
  QueueFile& file = files_.at(unfinished_->first);
  const AppendingFile::Mark& mark = unfinished_->second;
  File& raw = file.open->raw();
  std::uint64_t length = raw.length(Place::take_back_queue_file);
  std::string old = length > mark.position ? raw.read_at(mark.position, static_cast<std::size_t>(length - mark.position),
                                                         Place::take_back_queue_file)
                                           : std::string();
  journal(unfinished_->first, file.identity, mark.position, old, mark.overwritten);
  cut_queue_file(raw, mark.position, mark.overwritten, Place::take_back_queue_file);
  // Not appended to again: flushed, or closed.
  file.appended_end = mark.length;
  unfinished_.reset();
}

std::vector<std::string> OpenQueueFiles::gone_or_replaced() {
  std::vector<std::string> gone;
  for (auto& [path, file] : files_) {
    if (!file.written) continue;
    if (file.rows_lost) {
      gone.push_back(path);
      continue;
    }
    std::optional<Platform::FileAtPath> now = platform_.file_at(path, Place::check_queue_file);
    if (!now || now->identity != file.identity || truncated_since(path, file, now->length)) gone.push_back(path);
  }
  return gone;
}

// Truncated between the last row and now (between a write and its flush,
// or after the flush): the length says so. The look that found the run's
// file at the path tells its length where the platform gives it; else an
// open file is asked, and a closed one is looked at through a reader of
// its own, which takes nothing from the mailer.
bool OpenQueueFiles::truncated_since(const std::string& path, QueueFile& file, std::optional<std::uint64_t> looked) {
  std::uint64_t length = 0;
  if (looked) {
    length = *looked;
  } else if (file.open) {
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
  if (file.open) close(file);
  files_.erase(path);
  return note_start(path);
}

}  // namespace zandrell
