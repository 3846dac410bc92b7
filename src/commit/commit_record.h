#pragma once
// The commit record, ZANDRELL.TXN in the current directory beside the log:
// what a run is about to make of its queue files and its taken messages,
// on stable storage before the first queue byte, and then a journal of
// each further step, appended and flushed before the step is made, so
// that a run that finds it after a kill or a power cut can finish that
// run's commit or take it back (take_back_commit.h, recover_commit.h).
//
// A text file of CR LF lines a sysop can read. First the plan, on stable
// storage before the first queue byte: the record made exclusively under
// its name, the plan written, and the record and its directory flushed
// in one batch:
//
//   ZANDRELL COMMIT RECORD 4
//   QUEUE QUEUE\Q-00206O.005          a queue file the run appends to,
//   START 65024 1311 120 117 1A0D0A -   its identity (volume, index),
//                                       length and write position before
//                                       the run, the bytes from there to
//                                       its end and the line end its first
//                                       row gets before it (0D0A when its
//                                       last line has none), hex, "-" for
//                                       none
//   ROW 1                               the lines below are the row of the
//                                       first MESSAGE line
//   LINE N T C:\FILES\A.ZIP A.ZIP K     each line the run appends to it, or
//   BYTES 4E20540D0A                    bytes that are not plain lines, hex
//                                       (that line end and a DOS tool's
//                                       text after a mark come first: see
//                                       AppendingFile::Mark::lead; what the
//                                       bytes leave of those from the write
//                                       position is 0x1A)
//   COPY TICOUT\AB12CD34.TIC          a TIC copy the run made (while it
//                                     is made, under the name + ".ZR$")
//   MESSAGE 2049 1311 234 1766230000000000000 129 9083410247301772 NETMAIL\1.MSG
//                                     a message to delete: the identity of
//                                     its file (volume, index), its length,
//                                     time of last write, attribute word
//                                     and header check (header_check)
//   END *1C291CA3                     the CRC-32 of the plan's bytes
//                                     before it, in 8 hex digits
//
// The record's name may reach the disk before the plan's bytes, or with
// part of them (a power cut during the flushes): a plan that does not end
// with its END and a check that matches was not down when the run
// stopped, so no queue byte of its run was written (plan_cut_short). A
// record of version 3, an older build's, made its plan whole under a
// draft name and renamed it; its END has no check, and it reads as well.
//
// Then the journal: one line an entry, "#n TEXT *CRC", n counting the
// entries from 1 and CRC the CRC-32 of "#n TEXT" in 8 hex digits, so that
// a last entry torn by a kill or a power cut is recognised and ignored (a
// bad entry before the last makes no sense):
//
//   #1 SEGMENT 1 0 2 65024 1311 143 143 - -
//       queue file 1 (its QUEUE line's number) found changed before a row
//       (grown, truncated, removed or replaced: see OpenQueueFiles): rows
//       1 to 0 (the second number) were appended whole before, and from
//       row 2 on (the third) its rows go into the file of that identity,
//       length and position, over those bytes, after that line end (as
//       START). Row 1 again there means every row of the file comes
//       again: those before went with what the file lost.
//   #2 CUT 1 2 65024 1311 143 4E20... -
//       a cut of queue file 1, file identity, from offset 143: the
//       file's bytes from there to its end as read (hex), and the bytes it
//       keeps there (hex), after which the file ends. Written before the
//       cut, which truncates and then writes the kept bytes, so that a kill
//       between the two is redone from here. The second number is the
//       segment the cut takes back (1 for START, 2 for the file's first
//       SEGMENT, ...), or 0 for a cut of the row a failed write left.
//   #3 COMMITTED 5    every queue file, copy and directory of the run is on
//                     stable storage, and the first 5 messages are to be
//                     deleted (the others stay: their rows were not appended)
//   #4 TAKEN BACK     every cut of a take-back made and flushed: nothing of
//                     the run's is left in its queue files
//
// The entries are not flushed per row: within one segment the run's bytes
// are the planned bytes of the file's consecutive rows from the segment's
// position; the record says where and what, the file how far the run got.
//
// Lines before a queue file's first ROW (a DOS tool's line kept after a
// mark) belong to no message; every message has one ROW.
//
// A path (QUEUE, COPY, MESSAGE) that holds a control byte, or begins with
// "=", is written "=" and its bytes in hex, so that every line reads back
// as written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/appending_file.h"
#include "platform/platform.h"

namespace zandrell {

inline constexpr char commit_record_name[] = "ZANDRELL.TXN";
// Its first line, and that of a record an older build wrote.
inline constexpr std::string_view commit_record_header = "ZANDRELL COMMIT RECORD 4";
inline constexpr std::string_view commit_record_header_3 = "ZANDRELL COMMIT RECORD 3";
// What begins a path written in hex: one that holds a control byte (a
// netmail file name may hold a CR LF) or begins with this mark itself.
inline constexpr std::string_view commit_record_hex_path_mark = "=";
// Where an older build wrote its plan before renaming it to
// commit_record_name: one a kill left there is the run's own, and goes.
inline constexpr char commit_record_draft_name[] = "ZANDRELL.TX$";
// What a TIC copy's temporary name adds to its name while it is made.
inline constexpr std::string_view copy_temporary_suffix = ".ZR$";

// The record is the run's own file, opened only as itself
// (commit_record_file.cpp, the one place that opens it). The record at
// commit_record_name: nullptr when there is none to read (for update, the
// run's own record, failure::file_not_found); anything but a regular file
// there (a link, a FIFO) is failure::not_regular_file at `place`, at once.
std::unique_ptr<File> open_commit_record(Platform& platform, bool for_update, Place place);
// A new empty record at commit_record_name, made exclusively, 0600, no
// link followed. An older build's draft (commit_record_draft_name) is
// removed first, as itself; whatever stands at the record's name (a
// record whose every step is done that its run could not remove, or
// anything else) is removed, as itself, never followed, and the record
// made again; a name that cannot be freed is failure::file_exists at
// Place::write_commit_record.
std::unique_ptr<File> create_commit_record(Platform& platform);

// A message as the record names it.
struct RecordedMessage {
  std::string path;
  FileFacts as_read;  // identity, length and time of last write are kept
  std::uint16_t attributes = 0;
  std::uint64_t header_check = 0;
  // Its row: the queue file (an index into CommitRecord::queue_files) and
  // where its bytes lie in that file's `appended`.
  std::size_t queue_file = 0;
  std::size_t row_begin = 0, row_end = 0;
};

// Where a run writes a queue file's rows from: the plan's START, or a
// SEGMENT entry. Rows are counted from 1 as the ROW lines count them.
struct RecordedSegment {
  std::size_t file = 0;   // index into CommitRecord::queue_files
  std::size_t upto = 0;   // rows 1 to this were appended whole before it
  std::size_t first = 1;  // the file's rows from this one on go here
  FileIdentity identity;
  AppendingFile::Mark mark;
  std::size_t entry = 0;  // its entry's number; 0 for a START
};

// A cut of a queue file (CUT), as journaled before it is made.
struct RecordedCut {
  std::size_t file = 0;     // index into CommitRecord::queue_files
  std::size_t segment = 0;  // the file's segment it takes back, from 1; 0: a torn row's
  FileIdentity identity;
  std::uint64_t from = 0;
  std::string old;   // the file's bytes from `from` to its end, as read
  std::string kept;  // what stays from `from` on
  std::size_t entry = 0;  // its entry's number
};

// A record read back (read_record_text), or one to write (record_text).
struct CommitRecord {
  struct QueueFile {
    std::string path;
    AppendingFile::Mark at_start;
    std::string appended;  // every byte the run appends to it, in order
    FileIdentity identity;  // the file at the path when the plan was made
  };
  std::vector<QueueFile> queue_files;
  std::vector<std::string> copies;  // the paths of the TIC copies made
  std::vector<RecordedMessage> messages;
  // The journal's entries, each kind in the order written.
  std::vector<RecordedSegment> segments;  // SEGMENT entries
  std::vector<RecordedCut> cuts;
  // Set once committed: how many of `messages`, from the first, to delete.
  std::optional<std::size_t> committed;
  bool taken_back = false;
  // How many entries the journal holds, and where its valid text ends (a
  // torn last entry after it is ignored).
  std::size_t entries = 0;
  std::uint64_t valid_length = 0;

  // Queue file f's segments in order: its START first, then its SEGMENT
  // entries.
  std::vector<RecordedSegment> segments_of(std::size_t f) const;
  // The bytes the run writes from segment `s` of file `segments[s].file`
  // on: its mark's lead, then the file's rows from `first` up to the row
  // where the next of `segments` starts its upto (all that follow for the
  // last).
  std::string segment_bytes(const std::vector<RecordedSegment>& segments, std::size_t s) const;
};

// Writes a plan's text in order, in pieces of about 64 KiB given to
// `write`, so that a record of 100,000 messages is never held whole:
// begin, then each queue file followed by the bytes appended to it (in as
// many calls as wanted), the copies, the messages, and end.
class RecordText {
 public:
  explicit RecordText(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  void begin();
  void queue_file(std::string_view path, const FileIdentity& identity, const AppendingFile::Mark& at_start);
  // The bytes that follow, up to the next row(), are the row of the
  // `message`-th message (counting from 1).
  void row(std::size_t message);
  void appended(std::string_view bytes);
  void copy(std::string_view path);
  void message(std::string_view path, const FileFacts& as_read, std::uint16_t attributes,
               std::uint64_t header_check);
  // Writes END, with the CRC-32 of every byte before it, and the last
  // piece.
  void end();

 private:
  void add(std::string_view text);
  std::function<void(std::string_view)> write_;
  std::string piece_;
  std::uint32_t check_ = 0;  // the CRC-32 of the pieces written
};

// The texts of the journal's entries (without "#n" and the check).
std::string segment_entry(const RecordedSegment& segment);
std::string cut_entry(const RecordedCut& cut);
std::string committed_entry(std::size_t messages);
inline constexpr std::string_view taken_back_entry = "TAKEN BACK";
// The line of the `number`-th entry (from 1) of text `entry`, CR LF ended.
std::string journal_line(std::size_t number, std::string_view entry);

// The whole text of `record`: its plan, then its segments, cuts, the
// committed entry and the taken-back entry, as a run journals them.
std::string record_text(const CommitRecord& record);

// The record in `text` (read_commit_record.cpp); nullopt when its plan is
// not one RecordText wrote whole (a line it does not know, a number that
// is not one, no END, an END whose check does not match), or an entry
// before the last is not one written whole. A last entry torn (no line
// end, a check that does not match) is left out. A version 3 record's
// END has no check.
std::optional<CommitRecord> read_record_text(std::string_view text);

// True when `text` is what a run that stopped before its plan was down
// leaves: a beginning of a record of this version (what comes before its
// first NUL byte, a page that never reached the disk, is a beginning of
// the header line, or the header line comes first) whose plan does not
// end with an END line whose check matches. Nothing else is: a record of
// version 3 was renamed to its name whole.
bool plan_cut_short(std::string_view text);

// The record's text on disk, read whole: nullopt when there is none.
// Failures throw at `place`.
std::optional<std::string> read_commit_record_text(Platform& platform, Place place);
// The record in `text`: one that makes no sense is failure::commit_record
// at `place`.
CommitRecord commit_record_in(std::string_view text, Place place);
// Both: nullopt when there is none.
std::optional<CommitRecord> read_commit_record(Platform& platform, Place place);

}  // namespace zandrell
