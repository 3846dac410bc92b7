#pragma once
// A text file opened for appending the DOS way: the queue files are
// written through this, beside the mailer, which reads, appends to,
// truncates and removes them while a run works.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "log/end_of_file_mark.h"
#include "platform/platform.h"

namespace zandrell {

// A text file opened for appending the DOS way (end_of_file_mark.h): each
// write starts where a fresh open of the file would, at the first 0x1A
// byte (the DOS end-of-file mark) within the last 256 bytes of the file,
// or at its end when there is none, and puts first what written_at_mark
// says (the line end of a last line left without one, the text a DOS tool
// appended after the mark). Failures throw at `open_place`.
class AppendingFile {
 public:
  // Opens `path`, creating it empty when missing, shared with no other
  // writer while it is open (Platform::open_for_update_alone).
  AppendingFile(Platform& platform, std::string_view path, Place open_place);
  // The same over a file opened already (the log, which a waiting run
  // appends to while this one has it).
  AppendingFile(std::unique_ptr<File> file, Place open_place);

  // Looks at the file's length, and at its bytes after the write position
  // where 0x1A marks stand there: a length other than this one left, or
  // other bytes there, mean that another program appended to it (grown)
  // or truncated it (shrunk), and the write position becomes where a
  // fresh open would put it now (the file's last bytes read again).
  // Failures throw at `place`.
  enum class Change { none, grown, shrunk };
  Change catch_up(Place place);

  // Bytes from..to of the file: those one append put down of its own (a
  // line end put before them and text kept from after a mark excluded, as
  // is any 0x1A filling after them, which another program's append may
  // write over).
  struct Span {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
  };

  // Writes `bytes` at once at the write position and moves past them
  // (nothing at all for none); returns where they went. Failures throw at
  // `place`.
  Span append(std::string_view bytes, Place place);

  // Moves the write position to where a fresh open of the file would put
  // it, as if it had been closed and opened again (nobody else writes it
  // in between), without touching the file.
  void as_if_reopened();

  // Returns once everything appended is on stable storage.
  void flush_to_disk(Place place);
  // The same flush, to be given with others (Platform::flush_files).
  FileToFlush to_flush(Place place) { return {file_.get(), place}; }

  // The file itself, for a look at it that this class does not make.
  File& raw() { return *file_; }

  // Which file was opened, and its length as this one last left it.
  const FileIdentity& identity() const { return identity_; }
  std::uint64_t length() const { return length_; }
  // Where the next append writes.
  std::uint64_t position() const { return position_; }

  // The file as a fresh open finds it, noted before appends so that they
  // can be taken back: its length, where writing starts, the bytes from
  // there to the end (past a 0x1A mark; often none), which an append
  // overwrites, and the line end the first append puts first (none, or
  // the one the last line lacks). Taken where a fresh open would write:
  // just opened, or after as_if_reopened().
  struct Mark {
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    std::string overwritten;
    std::string line_end;
    // What the first append from here puts before its own bytes.
    std::string lead() const { return line_end + kept_after_mark(overwritten); }
  };
  Mark mark() const;

 private:
  // Where writing starts in a file whose last bytes are `tail_`.
  std::uint64_t start_position() const;
  // Reads the file's last bytes, `length` of it, and the write position.
  void read_tail(std::uint64_t length, Place place);
  // Where `tail_` starts in the file, and its bytes before `position`.
  std::uint64_t tail_from() const { return length_ - tail_.size(); }
  std::string_view before(std::uint64_t position) const;

  std::unique_ptr<File> file_;
  FileIdentity identity_;
  std::uint64_t length_ = 0;
  // The file's last 256 bytes and the one before them (all of it when
  // shorter), kept as they are on disk, so the position of a reopen, and
  // whether the line before it has its line end, are known without reading.
  std::string tail_;
  std::uint64_t position_ = 0;
};

}  // namespace zandrell
