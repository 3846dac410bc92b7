#pragma once
// The commit record, ZANDRELL.TXN in the current directory beside the log:
// what a run is about to make of its queue files and its taken messages,
// on stable storage before the first queue byte, so that a run that finds
// it after a kill or a power cut can finish that run's commit or take it
// back (recover_commit.h).
//
// A text file of CR LF lines a sysop can read:
//
//   ZANDRELL COMMIT RECORD 2
//   STATE OPEN                        (or "STATE COMMITTED 5": see below)
//   QUEUE QUEUE\Q-00206O.005          a queue file the run appends to,
//   START 120 117 1A0D0A -              its length and write position
//                                       before the run, the bytes from
//                                       there to its end and the line end
//                                       its first row gets before it (0D0A
//                                       when its last line has none), hex,
//                                       "-" for none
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
//   END
//
// Lines before a queue file's first ROW (a DOS tool's line kept after a
// mark) belong to no message; every message has one ROW.
//
// A path (QUEUE, COPY, MESSAGE) that holds a control byte, or begins with
// "=", is written "=" and its bytes in hex, so that every line reads back
// as written.
//
// "STATE COMMITTED n": every queue file, copy and directory of the run is
// on stable storage, and the first n messages are to be deleted (the
// others stay: their rows were not appended). The state line has one
// length whatever it says, so it is changed by one write in place.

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
// Its first line.
inline constexpr std::string_view commit_record_header = "ZANDRELL COMMIT RECORD 2";
// What begins a path written in hex: one that holds a control byte (a
// netmail file name may hold a CR LF) or begins with this mark itself.
inline constexpr std::string_view commit_record_hex_path_mark = "=";
// The record is written whole under this name, flushed, and renamed to
// commit_record_name: a record is there whole or not at all.
inline constexpr char commit_record_draft_name[] = "ZANDRELL.TX$";
// What a TIC copy's temporary name adds to its name while it is made.
inline constexpr std::string_view copy_temporary_suffix = ".ZR$";

// The record and its draft are the run's own files, opened only as
// themselves (commit_record_file.cpp, the one place that opens them).
// The record at commit_record_name: nullptr when there is none to read
// (for update, the run's own record, failure::file_not_found); anything
// but a regular file there (a link, a FIFO) is failure::not_regular_file
// at `place`, at once.
std::unique_ptr<File> open_commit_record(Platform& platform, bool for_update, Place place);
// A new empty draft at commit_record_draft_name, made exclusively: what
// a killed run left there (or anything else) is removed first, as itself,
// never followed; a name that cannot be freed is failure::file_exists at
// Place::write_commit_record.
std::unique_ptr<File> create_commit_record_draft(Platform& platform);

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

// A record read back whole (read_record_text), or one to write whole.
struct CommitRecord {
  struct QueueFile {
    std::string path;
    AppendingFile::Mark at_start;
    std::string appended;  // every byte the run appends to it, in order
  };
  std::vector<QueueFile> queue_files;
  std::vector<std::string> copies;  // the paths of the TIC copies made
  std::vector<RecordedMessage> messages;
  // Set once committed: how many of `messages`, from the first, to delete.
  std::optional<std::size_t> committed;
};

// Writes a record's text in order, in pieces of about 64 KiB given to
// `write`, so that a record of 100,000 messages is never held whole:
// begin, then each queue file followed by the bytes appended to it (in as
// many calls as wanted), the copies, the messages, and end.
class RecordText {
 public:
  explicit RecordText(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  void begin(std::optional<std::size_t> committed);
  void queue_file(std::string_view path, const AppendingFile::Mark& at_start);
  // The bytes that follow, up to the next row(), are the row of the
  // `message`-th message (counting from 1).
  void row(std::size_t message);
  void appended(std::string_view bytes);
  void copy(std::string_view path);
  void message(std::string_view path, const FileFacts& as_read, std::uint16_t attributes,
               std::uint64_t header_check);
  // Writes END and the last piece.
  void end();

 private:
  void add(std::string_view text);
  std::function<void(std::string_view)> write_;
  std::string piece_;
};

// The whole text of `record`, as RecordText writes it.
std::string record_text(const CommitRecord& record);
// Where the state line starts in a record's text, and the line (without
// its CR LF) that marks the record committed for the first `messages`;
// the open state's line is as long.
std::uint64_t state_line_offset();
std::string committed_state_line(std::size_t messages);
std::string open_state_line();

// The record in `text` (read_commit_record.cpp); nullopt when it is not
// one RecordText wrote whole (a line it does not know, a number that is not one, no END).
std::optional<CommitRecord> read_record_text(std::string_view text);

}  // namespace zandrell
