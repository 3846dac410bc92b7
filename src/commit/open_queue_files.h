#pragma once
// The queue files of one run, each opened once and kept open while rows
// are appended, so that many messages to few destinations cost one open
// per destination. What ends up in every file, and in what order, is
// exactly what opening and closing it for every row would give.
//
// As many stay open as the process may open, less a few kept for the
// run's other files (at most 256); past that the least recently used is
// flushed and closed. A file is flushed once per run, at flush_all, unless
// it had to be closed: then at each close as well (a file not written
// since it was opened is closed without one). A flush that failed once,
// at a close or at flush_all, stays failed: flush_failed() says so for
// the rest of the run, since a second flush of a file whose first one
// failed may report success with its bytes lost.
//
// Every file's state at the start of the run is noted. Each row goes
// where a fresh open of its file would put it at that moment
// (AppendingFile::catch_up): the mailer appends to, truncates and removes
// queue files while the run works. A file found other than the run left
// it, before a row is written there, is announced first (NewStart), so
// that the commit record says where the rows go from then on.

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commit/queue_directory_names.h"
#include "log/appending_file.h"
#include "platform/platform.h"

namespace zandrell {

class OpenQueueFiles {
 public:
  // Told, before a row is written, that the file at the path is not as
  // the run left it (another file there, grown or truncated by another
  // program, or not yet written and changed since it was noted): the
  // file's identity and its state now, where the row goes.
  using NewStart = std::function<void(const std::string& path, const FileIdentity& identity,
                                      const AppendingFile::Mark& now)>;

  // `files_left`: the files the process may still open, with none of these
  // open yet (Platform::files_left_to_open).
  OpenQueueFiles(Platform& platform, NewStart new_start, std::size_t files_left);

  // Opens the file at `path` (created when missing) and notes its state
  // at the start of the run, before any row is appended to it; the state
  // is returned (the same one on every call for that path).
  const AppendingFile::Mark& note_start(const std::string& path);
  // The identity of the file noted at `path`.
  const FileIdentity& identity_of(const std::string& path) const { return files_.at(path).identity; }

  // Appends one row's entry lines (possibly none: the file is still
  // created) to the queue file at `path`, as a row written on its own
  // would: from where a fresh open of the file would start.
  void append_row(const std::string& path, std::string_view lines);

  // Cuts back a row whose append_row failed: its file holds again what it
  // held before the row. `journal` is told the cut first (the file's
  // path and identity, where the cut starts, the bytes from there as
  // read, the bytes kept there) and the cut is made only once it returns.
  // Nothing to do when the failure came before the row wrote anything.
  using JournalCut = std::function<void(const std::string& path, const FileIdentity& identity, std::uint64_t from,
                                        const std::string& old, const std::string& kept)>;
  void take_back_unfinished_row(const JournalCut& journal);

  // Flushes every queue file written in the run to stable storage, all in
  // one batch, with the directories `directories` (the batch's entries
  // without a file, Platform::flush_files); a failure is the first
  // failing one's, once all are done.
  void flush_all(std::span<const FileToFlush> directories = {});

  // Closes every open file without a flush (a take-back opens them on its
  // own); the files stay noted.
  void close_all();

  // The paths of the files written in the run that do not hold all the
  // run's rows any more: removed, replaced by another file or truncated in
  // place (the mailer took them), now, while the run had them closed, or
  // between its rows. Failures throw at Place::check_queue_file.
  std::vector<std::string> gone_or_replaced();

  // Forgets the file at `path` (closed first) and opens the file now
  // there (created when missing) as the run's file from now on, its state
  // noted as note_start does and returned. What the run wrote at the path
  // is for the caller to have taken back first.
  const AppendingFile::Mark& start_again(const std::string& path);

  // The paths whose flush failed in the run: a second flush of such a
  // file may report success with its bytes lost.
  const std::vector<std::string>& flush_failed() const { return flush_failed_; }

  // The most files kept open at once. Beside them the process may open
  // two more files, except where it may open so few that this is 1.
  std::size_t most_open() const { return most_open_; }

 private:
  struct QueueFile {
    AppendingFile::Mark at_start;
    std::unique_ptr<AppendingFile> open;  // null while closed
    std::list<std::string>::iterator in_use;
    bool written = false;             // appended to in the run
    bool written_while_open = false;  // since its last open: to flush
    FileIdentity identity;            // the file opened first
    std::uint64_t appended_end = 0;   // where the run's appends end
    std::uint64_t next_position = 0;  // where its next row goes, as the run left it
    // Found other than the run left it since its last row: announced
    // before the next.
    bool changed = false;
    // Another file was at the path when it was opened again, or this one
    // was truncated: the rows written before went with the bytes that are
    // gone.
    bool rows_lost = false;
  };

  // The file found `length` bytes long, shorter than the run left it.
  void note_truncated(QueueFile& file, std::uint64_t length);
  // True when the file the run wrote at `path` is still there but shorter
  // than the run left it (noted so); false when it is as long or longer,
  // or not there. `looked`: its length from the look that found it there,
  // when that look told it. Failures throw at Place::check_queue_file.
  bool truncated_since(const std::string& path, QueueFile& file, std::optional<std::uint64_t> looked);

  // The file at `path`, open; the least recently used one closed first
  // when as many are open as may be.
  AppendingFile& open_file(const std::string& path);
  void close(QueueFile& file);

  Platform& platform_;
  QueueDirectoryNames names_;
  NewStart new_start_;
  std::size_t most_open_;
  std::map<std::string, QueueFile> files_;
  // The paths of the open files, the least recently used first.
  std::list<std::string> recently_used_;
  // The row being appended: its file and that file's mark before it.
  std::optional<std::pair<std::string, AppendingFile::Mark>> unfinished_;
  std::vector<std::string> flush_failed_;
};

}  // namespace zandrell
