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
// Every file's state at the start of the run is noted, and each row's
// file's state before the row, so that a failed run can take back what it
// did not finish.

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "log/appending_file.h"
#include "platform/platform.h"

namespace zandrell {

class OpenQueueFiles {
 public:
  explicit OpenQueueFiles(Platform& platform);

  // Opens the file at `path` (created when missing) and notes its state
  // at the start of the run, before any row is appended to it; the state
  // is returned (the same one on every call for that path).
  const AppendingFile::Mark& note_start(const std::string& path);

  // Appends one row's entry lines (possibly none: the file is still
  // created) to the queue file at `path`, as a row written on its own
  // would: from where a fresh open of the file would start.
  void append_row(const std::string& path, std::string_view lines);

  // Cuts back a row whose append_row failed: its file holds again what it
  // held before the row. Nothing to do when the failure came before the
  // row wrote anything.
  void take_back_unfinished_row();

  // Flushes every queue file written in the run to stable storage, all in
  // one batch; a failure is the first failing file's, once all are done.
  void flush_all();

  // Every file written in the run holds again what it held at the start.
  void take_back_all();

  // True once any flush of a queue file in the run has failed.
  bool flush_failed() const { return flush_failed_; }

  // The most files kept open at once.
  std::size_t most_open() const { return most_open_; }

 private:
  struct QueueFile {
    AppendingFile::Mark at_start;
    std::unique_ptr<AppendingFile> open;  // null while closed
    std::list<std::string>::iterator in_use;
    bool written = false;             // appended to in the run
    bool written_while_open = false;  // since its last open: to flush
  };

  // The file at `path`, open; the least recently used one closed first
  // when as many are open as may be.
  AppendingFile& open_file(const std::string& path);

  Platform& platform_;
  std::size_t most_open_;
  std::map<std::string, QueueFile> files_;
  // The paths of the open files, the least recently used first.
  std::list<std::string> recently_used_;
  // The row being appended: its file and that file's mark before it.
  std::optional<std::pair<std::string, AppendingFile::Mark>> unfinished_;
  bool flush_failed_ = false;
};

}  // namespace zandrell
