// The commit record's part of the commit (queue_commit.h): writing the
// plan before the first queue byte, and removing the record at the end.

#include "commit/queue_commit.h"

#include <algorithm>

namespace zandrell {
namespace {

// The current directory, where the record lies beside the log.
constexpr std::string_view record_directory = "";

}  // namespace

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
  text.begin();
  std::size_t next = 0;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    text.queue_file(files_[f].path, queue_files_.identity_of(files_[f].path), files_[f].at_start);
    // What the first row writes first: the line end of a last line left
    // without one, a DOS tool's lines after a mark.
    text.appended(files_[f].at_start.lead());
    for (; next < by_file.size() && rows_[by_file[next]].file == f; ++next) {
      text.row(by_file[next] + 1);
      text.appended(lines_of_(rows_[by_file[next]].key));
    }
  }
  for (const std::string& copy : copies_) text.copy(copy);
  for (const Row& row : rows_) {
    const MessageToDelete m = message_of_(row.key);
    text.message(m.path(), *m.as_read, m.attributes, m.header_check);
  }
  text.end();
  journal_.emplace(platform_, written, 0, false);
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
    files_.resize(noted);
  }
  // The record and its directory are flushed with both open: where the
  // process may open so few files that one queue file is all it keeps
  // open, that one is closed for them (nothing is written to it yet).
  if (queue_files_.most_open() < 2) queue_files_.close_all();
  try {
    std::unique_ptr<File> record = create_commit_record(platform_);
    write_record_text(*record);
    // The plan and the record's name in one wait of the disk: either may
    // reach it first, and a plan that is not whole says so by its END's
    // check, so the next run knows no queue byte followed. The directory
    // first: where a batch is carried out one call after another, the
    // name then reaches the disk before the plan, the order the check is
    // there for.
    FileToFlush both[] = {{nullptr, Place::write_commit_record, false, record_directory},
                          {record.get(), Place::write_commit_record, false, {}}};
    platform_.flush_files(both);
  } catch (...) {
    // Nothing is appended yet: no record is needed, whole or not.
    (void)platform_.remove_file(commit_record_name);
    throw;
  }
}

void QueueCommit::remove_record() {
  // Left when refused: a later run finds every step of it done already.
  (void)platform_.remove_file(commit_record_name);
}

}  // namespace zandrell
