#pragma once
// The commit of a run's queue phase, owned by one object: the rows to
// append and the messages they came from, the commit record that makes a
// kill anywhere recoverable (commit_record.h), the appends, the flushes,
// and the deletes and Sent marks that end it.
//
// The order, whatever fails: once the TIC copies are made (copy_batch.h),
// the record is written whole and flushed with its directory before the
// first queue byte; the rows are appended in turn; every queue file
// written, and the directories holding them and the run's copies, are
// flushed; the record is marked committed and flushed; only then are the
// messages deleted (or marked sent), and the deletes flushed; then the
// record is removed. Before the mark, each queue file written must still
// be the file at its path; one removed or replaced meanwhile (the mailer
// sent it) gets the lines again at its path, flushed, under a record
// written anew. A kill at any point leaves the record for the next
// run to finish or take back; a failure is handled here and then passed
// on (see append_rows and commit).

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "log/activity_log.h"
#include "platform/platform.h"
#include "commit/commit_record.h"
#include "commit/delete_taken_messages.h"
#include "commit/listed_files.h"
#include "commit/open_queue_files.h"

namespace zandrell {

class QueueCommit {
 public:
  enum class State {
    gathering,          // rows being added; nothing written
    appending,          // the record on stable storage; rows being appended
    appended,           // the rows appended: all, or those before a failure
    committed,          // everything durable and the record says so: deleting
    done,               // deleted and marked, the record removed
    taken_back,         // every line of the run taken back, nothing deleted
    left_for_recovery,  // the record stays for the next run (recover_commit.h)
  };

  // The entry lines of the row added with `key`, each ending CR LF: asked
  // for again each time they are needed (for the record, for the append),
  // so that the run never holds every line at once.
  using LinesOf = std::function<std::string(std::size_t key)>;

  // Once the record is marked committed, `listed` is told how many files
  // (entry lines, one per file the progress lines listed) are queued.
  QueueCommit(Platform& platform, ActivityLog& log, LinesOf lines_of, ListedFiles& listed);
  QueueCommit(const QueueCommit&) = delete;
  QueueCommit& operator=(const QueueCommit&) = delete;

  // Gathering: the next row, whose lines (lines_of(key)) go to the queue
  // file at `queue_path` and whose message (its path and facts kept by the
  // caller until the commit is done) is deleted once they are safe; a TIC
  // copy the run made (its directory flushed with the queue files').
  void add_row(const std::string& queue_path, std::size_t key, MessageToDelete message);
  void add_copy(const std::string& path, const std::string& directory);

  // Notes every queue file's state (opening each, in the order the rows
  // meet them), writes the record, and appends each row. A queue file that
  // cannot be opened stops the rows at the first one that needs it, as a
  // failed append does; when that is the first row, and when the record
  // cannot be written, the failure is passed on at once, no queue byte
  // written. A failure while appending (or running out of
  // memory) stops the appends: the row being appended is cut back (its
  // file as it was before the row; when that fails too, every line of
  // the run is taken back, reported, and nothing is deleted) and is kept
  // for commit, which passes it on. A failed flush of a queue file closed
  // to make room for another takes back every line as any failed flush.
  void append_rows();

  // Makes the appended rows durable, marks the record committed, deletes
  // the messages of those rows (delete_taken_messages), removes the
  // record, and passes on the failure that stopped the appends, if any.
  // A failed flush, once, takes back every line of the run and passes it
  // on with every message kept. A failed Sent mark keeps the record, so
  // that the next run finishes the deletes, and is passed on once every
  // message had its turn. Whatever cannot be put right is left to the
  // record (left_for_recovery).
  void commit();

 private:
  struct Row {
    std::size_t file;  // index into files_
    std::size_t key;
  };
  struct QueueFile {
    std::string path;
    AppendingFile::Mark at_start;
  };

  void write_record();
  // The record's text, in pieces, to `record`.
  void write_record_text(File& record);
  void flush_everything();
  // Every line again in each queue file that is no longer at its path.
  void write_again_where_gone();
  // The record as write_record writes it, from the files' noted states.
  void write_record_file();
  // Every line of the run taken back and the record removed: taken_back;
  // left_for_recovery when the taking back fails, which is not passed on.
  void take_back_all();
  void remove_record();

  Platform& platform_;
  ActivityLog& log_;
  LinesOf lines_of_;
  ListedFiles& listed_;
  State state_ = State::gathering;
  std::vector<Row> rows_;
  std::vector<MessageToDelete> messages_;  // the rows' messages, in row order
  std::vector<QueueFile> files_;
  std::map<std::string, std::size_t> file_index_;
  std::vector<std::string> copies_;
  std::vector<std::string> copy_directories_;
  OpenQueueFiles queue_files_;
  std::unique_ptr<File> record_file_;
  std::size_t appended_rows_ = 0;   // rows 1 to this are appended whole
  std::size_t appended_lines_ = 0;  // the entry lines of those rows
  std::exception_ptr stopped_;      // what stopped the appends
  bool committed_mark_written_ = false;
};

}  // namespace zandrell
