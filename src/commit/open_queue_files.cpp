#include "commit/open_queue_files.h"

#include <algorithm>
#include <vector>

#include "commit/open_file_budget.h"

namespace zandrell {
namespace {

// More open files buy nothing: a run to thousands of destinations meets
// each one's rows mostly together.
constexpr std::size_t most_worth_keeping = 256;
// Kept for the files the run opens while queue files are open: the
// commit record for an entry, the directory flushed at the end.
constexpr std::size_t kept_for_others = 2;

}  // namespace

OpenQueueFiles::OpenQueueFiles(Platform& platform, NewStart new_start, std::size_t files_left)
    : platform_(platform), names_(platform), new_start_(std::move(new_start)),
      most_open_(files_to_keep_open(files_left, most_worth_keeping, kept_for_others)) {}

void OpenQueueFiles::close(QueueFile& file) {
  file.open.reset();
  file.written_while_open = false;
  recently_used_.erase(file.in_use);
}

AppendingFile& OpenQueueFiles::open_file(const std::string& path) {
  auto found = files_.find(path);
  if (found != files_.end() && found->second.open) {
    recently_used_.splice(recently_used_.end(), recently_used_, found->second.in_use);
    return *found->second.open;
  }
  if (recently_used_.size() == most_open_) {
    // Closed files are on stable storage before any message is deleted: a
    // file written since it was opened is flushed first. That flush
    // failing is the run's failed flush, as one at flush_all would be.
    const std::string& oldest_path = recently_used_.front();
    QueueFile& oldest = files_.at(oldest_path);
    if (oldest.written_while_open) {
      try {
        oldest.open->flush_to_disk(Place::flush_queue_file);
      } catch (...) {
        flush_failed_.push_back(oldest_path);
        throw;
      }
    }
    close(oldest);
  }
  auto file = std::make_unique<AppendingFile>(names_.open(path, Place::open_queue_file), Place::open_queue_file);
  if (found == files_.end() || file->identity() != found->second.identity) {
    // New to the run; or removed or replaced while it was closed (the
    // mailer sent it), and what the run wrote there went with it: the file
    // now at the path is the run's from here on, and every row of the path
    // comes again before the deletes (gone_or_replaced).
    bool lost = found != files_.end();
    if (!lost) found = files_.emplace(path, QueueFile{}).first;
    QueueFile& noted = found->second;
    bool written = noted.written;
    noted = QueueFile{};
    noted.at_start = file->mark();
    noted.identity = file->identity();
    noted.appended_end = file->length();
    noted.next_position = file->position();
    noted.written = written;
    noted.rows_lost = noted.changed = lost;
  } else if (file->length() < found->second.appended_end) {
    note_truncated(found->second, file->length());  // while it was closed
  } else if (file->length() > found->second.appended_end || file->position() != found->second.next_position) {
    // Grown, or written over the marks the rows left, while it was closed.
    found->second.changed = true;
  }
  found->second.open = std::move(file);
  found->second.in_use = recently_used_.insert(recently_used_.end(), path);
  return *found->second.open;
}

const AppendingFile::Mark& OpenQueueFiles::note_start(const std::string& path) {
  (void)open_file(path);
  return files_.at(path).at_start;
}

void OpenQueueFiles::append_row(const std::string& path, std::string_view lines) {
  AppendingFile& file = open_file(path);
  QueueFile& queue_file = files_.at(path);
  switch (file.catch_up(Place::write_queue_file)) {
    case AppendingFile::Change::none: break;
    case AppendingFile::Change::grown: queue_file.changed = true; break;
    case AppendingFile::Change::shrunk: note_truncated(queue_file, file.length()); break;
  }
  if (queue_file.changed) {
    new_start_(path, file.identity(), file.mark());
    queue_file.changed = false;
  }
  unfinished_.emplace(path, file.mark());
  queue_file.written = queue_file.written_while_open = true;
  (void)file.append(lines, Place::write_queue_file);
  queue_file.appended_end = file.length();
  file.as_if_reopened();
  queue_file.next_position = file.position();
  unfinished_.reset();
}

// The mailer truncates a file it has sent, in place: the rows the run
// wrote there went with the bytes cut, all or in part, and every row of
// the file comes again before the deletes (gone_or_replaced).
void OpenQueueFiles::note_truncated(QueueFile& file, std::uint64_t length) {
  file.rows_lost = file.changed = true;
  file.appended_end = length;
}

void OpenQueueFiles::flush_all(std::span<const FileToFlush> directories) {
  // Given to the disk together, so that the flushes share their waits.
  std::vector<FileToFlush> batch;
  std::vector<const std::string*> paths;
  batch.reserve(recently_used_.size() + directories.size());
  for (const std::string& path : recently_used_) {
    QueueFile& file = files_.at(path);
    if (!file.written_while_open) continue;
    batch.push_back(file.open->to_flush(Place::flush_queue_file));
    paths.push_back(&path);
  }
  batch.insert(batch.end(), directories.begin(), directories.end());
  try {
    platform_.flush_files(batch);
  } catch (...) {
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (!batch[i].flushed) flush_failed_.push_back(*paths[i]);
    throw;
  }
}

void OpenQueueFiles::close_all() {
  for (auto& [path, file] : files_)
    if (file.open) close(file);
}

}  // namespace zandrell
