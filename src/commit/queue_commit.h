#pragma once
// The commit of a run's queue phase, owned by one object: the rows to
// append and the messages they came from, the commit record that makes a
// kill anywhere recoverable (commit_record.h), the appends, the flushes,
// and the deletes and Sent marks that end it.
//
// One sequence, each step checked against the state it needs (a step
// called out of turn is failure::internal at its place): gathering the
// rows and copies (add_row, add_copy); append_rows: the record's plan
// written whole and flushed with its directory before the first queue
// byte (commit_record.h), then the rows in turn, a queue file found
// changed before a row first announced by a SEGMENT entry; commit: every
// queue file written, the directories holding them and the run's copies
// flushed (a file no longer at its path gets its lines again: its
// leftovers taken back, a SEGMENT, the rows, a flush), the COMMITTED
// entry appended and flushed, then the deletes and Sent marks, flushed,
// and the record removed. Whatever fails before the committed entry is
// taken back by the record (take_back_commit.h) and passed on; a
// COMMITTED entry that cannot be made durable leaves the record as it
// is, for the next run (the disk holds it committed or not, each
// consistent with the queue files); a kill at any point leaves the record
// for the next run to finish or take back.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/activity_log.h"
#include "platform/platform.h"
#include "commit/commit_journal.h"
#include "commit/commit_record.h"
#include "commit/delete_taken_messages.h"
#include "commit/listed_files.h"
#include "commit/open_queue_files.h"

namespace zandrell {

class QueueCommit {
 public:
  enum class State {
    gathering,          // rows being added; nothing written
    appending,          // the plan on stable storage; rows being appended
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
  // The message of the row added with `key`, deleted once its lines are
  // safe: asked for as `LinesOf`, its path and facts kept by the caller
  // until the commit is done.
  using MessageOf = std::function<MessageToDelete(std::size_t key)>;

  // Once the record is marked committed, `listed` is told how many files
  // (entry lines, one per file the progress lines listed) are queued; when
  // the committed entry cannot be made durable, that the next run settles
  // them.
  // `files_left`: the files the process may still open, with no queue file
  // open yet (Platform::files_left_to_open).
  QueueCommit(Platform& platform, ActivityLog& log, LinesOf lines_of, MessageOf message_of, ListedFiles& listed,
              std::size_t files_left);
  QueueCommit(const QueueCommit&) = delete;
  QueueCommit& operator=(const QueueCommit&) = delete;

  // Gathering: the next row, whose lines (lines_of(key)) go to the queue
  // file at `queue_path` and whose message (message_of(key)) is deleted
  // once they are safe; a TIC copy the run made (its directory flushed
  // with the queue files').
  void add_row(const std::string& queue_path, std::size_t key);
  // Gathering: room for `count` rows, as many as are to come at the most,
  // made at once rather than grown row by row.
  void expect_rows(std::size_t count);
  void add_copy(const std::string& path, const std::string& directory);

  // Gathering, to appended: notes every queue file's state (opening each,
  // in the order the rows meet them), writes the plan, and appends each
  // row. A queue file that cannot be opened stops the rows at the first
  // one that needs it, as a failed append does; when that is the first
  // row, and when the plan cannot be written, the failure is passed on at
  // once, no queue byte written. A failure while appending (or running
  // out of memory) stops the appends: the row being appended is cut back
  // (journaled first; when that fails, every line of the run is taken
  // back, reported, and nothing is deleted) and is kept for commit, which
  // passes it on. A failed flush of a queue file closed to make room for
  // another takes back every line as any failed flush.
  void append_rows();

  // Appended, to done: makes the appended rows durable, journals the
  // commit, deletes the messages of those rows (delete_taken_messages),
  // removes the record, and passes on the failure that stopped the
  // appends, if any. A failure before the committed entry takes back every
  // line of the run and passes it on with every message kept. A failed
  // Sent mark keeps the record, so that the next run finishes the
  // deletes, and is passed on once every message had its turn. Whatever
  // cannot be put right is left to the record (left_for_recovery).
  void commit();

  State state() const { return state_; }

 private:
  struct Row {
    std::uint32_t file;  // index into files_
    std::uint32_t key;
  };
  struct QueueFile {
    std::string path;
    AppendingFile::Mark at_start;
  };

  // Failure::internal at `place` unless the commit is in `state`.
  void expect(State state, Place place) const;
  void write_record();
  // The plan's text, in pieces, to `record`.
  void write_record_text(File& record);
  // The SEGMENT entry of a queue file found changed before the row
  // being appended (OpenQueueFiles::NewStart).
  void start_segment(const std::string& path, const FileIdentity& identity, const AppendingFile::Mark& now);
  void flush_everything();
  // Every line again in each queue file that is no longer at its path;
  // true when there was one.
  bool write_again_where_gone();
  // Every line of the run taken back as the record says and the record
  // removed: taken_back; left_for_recovery when that fails or a flush
  // failed before (what the disk holds is not known), not passed on.
  void take_back_all();
  void remove_record();

  Platform& platform_;
  ActivityLog& log_;
  LinesOf lines_of_;
  MessageOf message_of_;
  ListedFiles& listed_;
  State state_ = State::gathering;
  std::vector<Row> rows_;
  std::vector<QueueFile> files_;
  std::map<std::string, std::size_t> file_index_;
  std::vector<std::string> copies_;
  std::vector<std::string> copy_directories_;
  OpenQueueFiles queue_files_;
  std::optional<CommitJournal> journal_;  // once the plan is written
  std::size_t appended_rows_ = 0;   // rows 1 to this are appended whole
  std::size_t current_row_ = 0;     // the row being appended, from 1
  std::size_t appended_lines_ = 0;  // the entry lines of those rows
  std::exception_ptr stopped_;      // what stopped the appends
};

}  // namespace zandrell
