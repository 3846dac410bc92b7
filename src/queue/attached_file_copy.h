#pragma once
// Copying an attached file (a TIC file) into the attach target directory,
// up to the copy's flush: the flush and the copy's name come after
// (PendingCopy::finish), so that the flushes of many copies can go to the
// disk together (copy_batch.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commit/commit_record.h"
#include "platform/platform.h"
#include "queue/attach_target_directory.h"

namespace zandrell {

enum class CopyOutcome {
  copied,      // the target equals the source and carries its date and time (PendingCopy::dated)
  not_found,   // beep and "ERROR.  CANNOT LOCATE " + the source path in upper case
  no_date,     // the source's date could not be read: beep only, no target
};

// True when `source_dir` + `file_name` is an ordinary file of the source
// directory, opened as itself (Platform::open_attached_source), and the
// name is one that may be looked for at all (see below). A source the
// system could not look at is not found.
bool source_found(Platform& platform, std::string_view file_name, std::string_view source_dir);

// A copy under its temporary name beside its target, open, and once
// start_attached_file_copy has given it, written whole and given its
// source's date and time. Its temporary file is removed when it goes
// unfinished.
class PendingCopy {
 public:
  PendingCopy(AttachTargetDirectory& target, std::string name, std::string temporary)
      : target_(target), name_(std::move(name)), temporary_(std::move(temporary)) {}
  ~PendingCopy();
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;

  // Creates the temporary file, empty, with `permissions`: a new file,
  // never one that was there (AttachTargetDirectory::create_new).
  File& create(std::uint32_t permissions);
  // Gives the copy its date and time of last write.
  void give_date(FileTime time);
  // False when the system refused give_date.
  bool dated() const { return dated_; }
  // The name the copy is to have in the target directory.
  const std::string& name() const { return name_; }
  // The copy's flush, to be given with others (Platform::flush_files).
  FileToFlush to_flush() { return {file_.get(), Place::flush_copy}; }
  // Closes the copy, once it is flushed, and renames it over its target:
  // a reader sees the old target or the whole copy, never part of it.
  void finish();

 private:
  AttachTargetDirectory& target_;
  std::string name_;
  std::string temporary_;
  std::unique_ptr<File> file_;
  bool created_ = false;
  bool dated_ = true;
  bool finished_ = false;
};

// Copies `source_dir` + `file_name` to a temporary name (`file_name` +
// ".ZR$") beside `file_name` in `target`; `written` gets the copy, which
// is then to be flushed and finished. The source must be an ordinary file
// of the source directory, opened as itself: not through a symbolic link,
// not hidden, not a directory or FIFO; one the system could not look at
// counts as not found. A name with "*" or "?", a separator or a drive is
// never looked for: it reaches no file outside the two directories and
// counts as not found. The copy is a new file (a stale temporary or a link
// of its name is removed first, never followed) whose permission bits are
// the source's, narrowed to the old target's when there is one, with
// write permission for its owner, the running user. It is written in
// pieces of at most 32,750 bytes (the source is never held whole) and
// given the source's date and time. The source is never changed. Reports
// nothing (the outcome and PendingCopy::dated say what to report); other
// failures throw `Failure`.
CopyOutcome start_attached_file_copy(Platform& platform, std::string_view file_name, std::string_view source_dir,
                                     AttachTargetDirectory& target, std::unique_ptr<PendingCopy>& written);

}  // namespace zandrell
