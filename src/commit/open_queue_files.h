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
// did not finish. Each row goes where a fresh open of its file would put
// it at that moment (AppendingFile::catch_up): the mailer appends to,
// truncates and removes queue files while the run works.

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // Every file written in the run holds again what it held at the start,
  // less the run's bytes only: what another program appended among or
  // after the run's rows stays (cut_out); when nobody else wrote, every
  // byte is as it was; from one truncated in place while the run had it,
  // what is left of the run's bytes is cut out. A file truncated since the
  // run's last look at it, or replaced, or written to beside a row whose
  // write failed, is left as it is: its paths are returned, for the log.
  std::vector<std::string> take_back_all();

  // The paths of the files written in the run that do not hold all the
  // run's rows any more: removed, replaced by another file or truncated in
  // place (the mailer took them), now, while the run had them closed, or
  // between its rows. Failures throw at Place::check_queue_file.
  std::vector<std::string> gone_or_replaced();

  // Opens the file now at `path` (created when missing) as the run's file
  // there from now on, its state noted as note_start does and returned:
  // the file the run wrote before is no longer its concern, and rows it
  // wrote into this one after a reopen (see gone_or_replaced) are cut out
  // first, so that appending every row again puts each there once.
  const AppendingFile::Mark& start_again(const std::string& path);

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
    FileIdentity identity;            // the file opened first
    std::uint64_t appended_end = 0;   // where the run's appends end
    // Where the run's rows went, ascending.
    std::vector<AppendingFile::Span> own_bytes;
    // Another program appended to it, or truncated it, meanwhile.
    bool others_wrote = false;
    // Another program wrote where a take-back cannot tell whose bytes
    // stand where.
    bool disturbed = false;
    // Another file was at the path when it was opened again, or this one
    // was truncated: the rows written before went with the bytes that are
    // gone. Then at_start.position is where what is left of them starts.
    bool rows_lost = false;
  };

  void note_own_bytes(QueueFile& file, AppendingFile::Span own);
  // The file found `length` bytes long, shorter than the run left it.
  void note_truncated(QueueFile& file, std::uint64_t length);
  // True when the file the run wrote at `path` is still there but shorter
  // than the run left it (noted so); false when it is as long or longer,
  // or not there. Failures throw at Place::check_queue_file.
  bool truncated_since(const std::string& path, QueueFile& file);

  // True when a write of the file at `path` failed and was not cut back.
  bool row_torn(const std::string& path) const { return unfinished_ && unfinished_->first == path; }

  // The closed queue file at `path` opened again for a take-back, while
  // it is still the file the run wrote (`file.identity`): nullptr when
  // nothing is there, or another file.
  std::unique_ptr<File> reopen_if_same(const std::string& path, const QueueFile& file, Place place);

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
