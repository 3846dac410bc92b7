#pragma once
// The operating-system services the program uses, and nothing else.
//
// Every path is a text as the program builds it: directory settings joined
// to names by plain concatenation, "\" or "/" separating components. How a
// path finds its file is the implementation's business (see path_rules.h
// for the rules the POSIX build follows).
//
// Expected outcomes come back as values: a file that is not there, a
// search that finds nothing, a delete that is refused. Every other failure
// of the system throws `Failure` with the failure number mapped from the
// system's error and the `Place` the caller passes, so the step that failed
// names itself. Nothing here prints except the screen methods.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace zandrell {

// The system clock, read once: local date and time with hundredths.
struct ClockReading {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// A file's date and time of last write, at the system's full precision.
// Opaque to the program: read from one file, given to another.
struct FileTime {
  std::int64_t ticks = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// What the start-up checks need to know about the system.
struct SystemFacts {
  bool operating_system_ok = true;  // a system new enough to run on
  bool memory_ok = true;            // enough memory for the program
  int processor = 386;              // 86, 286, 386, ...: the processor generation
};

// Which file a path led to: the same two numbers mean the same file for
// as long as it exists (device and inode, or volume and file index).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  // Ordered by volume, then index: the order in which a run takes the
  // locks of the directories it changes.
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// What one look at an open file tells.
struct FileFacts {
  std::uint64_t length = 0;
  bool read_only = false;
  FileIdentity identity;
  FileTime modified;
  // The file belongs to the user the program runs as (true where the
  // system gives files no owner that matters to a delete).
  bool owned = true;
};

// changed: the file at the path is no longer the one that was read.
enum class RemoveOutcome { removed, not_found, refused, changed };

// --- opening files that may refuse, the run lock, directory access ------
// Bytes read, or the failure number that says why the file itself could
// not be opened or read (OpenAttempt below): failure::file_not_found when
// it is not there, failure::access_refused (permissions, another program's
// sharing or lock), failure::device_io (the disk fails on it), and for
// writing failure::write_protected (a read-only file system).
struct ReadAttempt {
  std::string bytes;
  int refusal = 0;
};

// The hold a run has on the run lock; let go when destroyed, and by the
// system when the process ends in any way.
class RunLock {
 public:
  virtual ~RunLock() = default;
};

// One try at the run lock (Platform::lock_run, Platform::lock_directory).
struct LockAttempt {
  enum class Outcome {
    held,       // `lock` holds it
    busy,       // another process holds it
    no_locks,   // the file system refused to lock at all
    not_there,  // lock_directory only: no directory at the text
  };
  Outcome outcome = Outcome::busy;
  std::unique_ptr<RunLock> lock;
  // no_locks: the failure number the system's refusal maps to, for a
  // caller that cannot take it as "no locks here".
  int refusal = 0;
  // Which directory the lock is for, whatever the outcome but not_there
  // (lock_run: where it could tell; a busy lock_run may leave it 0).
  FileIdentity directory;
};

// What the running user may do in a directory.
struct DirectoryAccess {
  bool exists = false;
  bool may_read = false;           // its names may be listed
  bool may_write = false;          // files may be made, renamed and removed in it
  bool read_only_volume = false;   // it lies on a file system mounted read-only
  // Only the running user's own files may be removed from it (a sticky
  // directory that belongs to another user).
  bool own_files_only = false;
};

// An open file. Closed when destroyed, on every path.
class File {
 public:
  virtual ~File() = default;

  // The file's length in bytes.
  virtual std::uint64_t length(Place place) = 0;
  // The file's length, whether it is read-only, which file it is, its time
  // of last write and whether it is the running user's, from one look.
  virtual FileFacts facts(Place place) = 0;
  // Reads up to `size` bytes from `offset`; fewer only at the end of the file.
  virtual std::string read_at(std::uint64_t offset, std::size_t size, Place place) = 0;
  // Writes all of `bytes` at `offset`, at once, without buffering.
  virtual void write_at(std::uint64_t offset, std::string_view bytes, Place place) = 0;
  // Writes all of `bytes` at the file's end as the system finds it at the
  // moment of the write, at once, without buffering: never over bytes
  // another program wrote, whenever it wrote them, and without a look at
  // the length first (O_APPEND, FILE_APPEND_DATA). write_at may follow.
  virtual void append_at_end(std::string_view bytes, Place place) = 0;
  // Returns only when everything written so far is on stable storage.
  virtual void flush_to_disk(Place place) = 0;
  // Asks the system to start writing what was written so far to the disk
  // and returns at once, failing never: only flush_to_disk says it is on
  // stable storage. Nothing where the system has no such request.
  virtual void start_flush() noexcept {}
  // The date and time of last write; nullopt when the system cannot tell.
  virtual std::optional<FileTime> modified_time() = 0;
  // Gives the file a date and time of last write; false when refused.
  [[nodiscard]] virtual bool set_modified_time(FileTime time) = 0;

  // --- taking back what was written ------------------------------------
  // Cuts the file to its first `length` bytes (no more than it holds).
  virtual void truncate(std::uint64_t length, Place place) = 0;

  // read_at that gives the refusal of this file's bytes as a value (an I/O
  // error on the disk, a range another program holds locked); other
  // failures throw at `place`.
  virtual ReadAttempt try_read_at(std::uint64_t offset, std::size_t size, Place place) = 0;
};

// A file opened, or why that file could not be (see ReadAttempt).
struct OpenAttempt {
  std::unique_ptr<File> file;
  int refusal = 0;
};

// What opening an attached file's source found (Platform::open_attached_source):
// the file, or that nothing such is there, or that the system could not
// tell (which the program treats as not there, never as found).
enum class SourceLook { found, not_there, could_not_look };
struct AttachedSource {
  SourceLook look = SourceLook::not_there;
  std::unique_ptr<File> file;       // open for reading when found
  std::uint32_t permissions = 0;    // when found: its permission bits (at most 0777)
};

// One file of a flush batch (Platform::flush_files): an open file, the
// place its failure names, and, once the batch has returned or thrown,
// whether it was flushed. Without a file, the directory `directory` (a
// directory text as flush_directory takes it), whose names are flushed.
struct FileToFlush {
  File* file = nullptr;
  Place place{};
  bool flushed = false;
  std::string_view directory{};
};

// One file of a delete batch (Platform::remove_files_as_read): its path,
// the file as it was read (as remove_file_as_read takes it), and, once the
// batch has returned, what became of it.
struct FileToRemove {
  // Its path in two parts, `directory` (a directory text, or empty) and
  // the `name` after it, so that the paths of a batch of many files in one
  // directory keep one copy of its text.
  std::string_view directory;
  std::string_view name;
  const FileFacts* as_read = nullptr;
  // A delete a stopped run began may have left the file under a name of
  // its own (the POSIX platform's private name): it is looked for there
  // first, whatever is at `path` now.
  bool left_by_a_stop = false;
  RemoveOutcome outcome = RemoveOutcome::refused;
  // Refused or changed: the path of the file found, as the program writes
  // paths, when it is not `path` (it stays under its private name); empty
  // otherwise.
  std::string stands_at{};

  std::string path() const { return std::string(directory).append(name); }
};

// --- whether a path may be written (Platform::write_access) ------------
enum class WriteLook {
  may_write,         // a file this user may write, or a directory this user may make files in
  not_there,         // nothing is at the path: it, or a directory on its way, does not exist
  refused,           // what is there does not let this user write it
  read_only_volume,  // it lies on a file system mounted read-only (a write-protected disk)
  could_not_look,    // the system could not tell
};
struct WriteAccess {
  WriteLook look = WriteLook::could_not_look;
  bool directory = false;  // what is at the path is a directory
  // Unless may_write: the failure number an open for writing at the path
  // meets for the same reason (failure::path_not_found for not_there).
  int refusal = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- start-up -------------------------------------------------------
  virtual SystemFacts system_facts() = 0;
  // The command-line text after the program name: the words joined by one
  // blank each, leading blanks removed (shared_rules::command_tail).
  virtual std::string command_tail() = 0;

  // --- screen ---------------------------------------------------------
  // Text reaches the screen a line at a time (shared_rules::ScreenLine):
  // what is written shows when its line ends, and what is left without a
  // line end shows when the platform is destroyed.
  // Blanks the screen and puts the cursor top-left (only on a real screen).
  virtual void clear_screen() = 0;
  // Writes text at the cursor.
  virtual void write_screen(std::string_view text) = 0;
  // Ends the screen line: what was written is shown now.
  virtual void end_screen_line() = 0;
  // Ends the screen line only when the cursor is not at its start.
  virtual void start_screen_line() = 0;
  // One short tone (only on a real screen).
  virtual void beep() = 0;

  // --- clock ----------------------------------------------------------
  virtual ClockReading now() = 0;
  // A clock that only moves on, at the pace of time passing, whatever the
  // date and time are set to meanwhile: milliseconds since a start of its
  // own. Only the difference of two readings means anything.
  virtual std::int64_t steady_milliseconds() = 0;
  // Returns after about `milliseconds` (at least that, as the system
  // schedules).
  virtual void pause(int milliseconds) = 0;

  // --- directories ----------------------------------------------------
  // The names (without directory) of the ordinary files matching `pattern`:
  // a directory text followed by a name in which "*" and "?" are wildcards.
  // Ordinary files only: no directories, hidden or system files; read-only
  // files included. Letter case is not significant. The names come in
  // natural order (shared_rules::sort_in_natural_order).
  // A directory that does not exist, or is a file, yields no names, as does
  // one without a match. A search that could not look (the directory, or
  // one on its path, cannot be read or searched; a failing device; too many
  // files open; no memory; a read that fails part way) throws `Failure` at
  // `place`: could not look is never taken for nothing there. A pattern
  // holding a NUL byte finds nothing.
  virtual std::vector<std::string> find_files(std::string_view pattern, Place place) = 0;
  // True when `directory` (a directory text as in the settings, with or
  // without its trailing separator; "" for the current one) names an
  // existing directory; false when the system cannot tell. Never throws
  // `Failure`.
  virtual bool directory_exists(std::string_view directory) = 0;
  // Makes the names created, renamed and removed in the directory `directory`
  // (a directory text as in the settings, "" for the current one) durable.
  virtual void flush_directory(std::string_view directory, Place place) = 0;

  // --- many files at once ---------------------------------------------
  // Each does what one call per file does, for a batch of files given
  // together: the system platforms carry the calls out on a few threads at
  // once (concurrent_calls.h), so they finish in any order; every other
  // platform carries them out one by one, in the batch's order. A batch
  // names each file once. A batch whose calls open files of their own (a
  // delete reading a directory for a name in other letter case) uses no
  // more threads than files_left_to_open() allows.
  // flush_to_disk of each file with its place (flush_directory of each
  // directory), marking each one flushed whose flush returned. The system
  // platforms ask the system first to start writing every file of the
  // batch (File::start_flush), so that one wait serves many. Returns when
  // every flush has returned; when any failed, then throws the failure of
  // the first one in the batch's order that failed (a `Failure` with its
  // number and place).
  virtual void flush_files(std::span<FileToFlush> files) = 0;
  // remove_file_of_batch of each file. Never throws.
  virtual void remove_files_as_read(std::span<FileToRemove> files) = 0;
  // One file of such a batch: remove_file_as_read, its outcome put beside
  // it, and where the platform deletes through private names, the file
  // looked for under them first when `left_by_a_stop`, and `stands_at`
  // set (see FileToRemove). Never throws.
  virtual void remove_file_of_batch(FileToRemove& file) {
    file.outcome = remove_file_as_read(file.path(), *file.as_read);
  }

  // --- files ----------------------------------------------------------
  // Opens an existing file for reading; nullptr when there is no such file.
  [[nodiscard]] virtual std::unique_ptr<File> open_for_reading(std::string_view path, Place place) = 0;
  // Opens a file for reading and writing, creating it empty when missing.
  [[nodiscard]] virtual std::unique_ptr<File> open_for_update(std::string_view path, Place place) = 0;
  // open_for_update, and while the file is open no other program may open
  // it for writing: on Windows it is shared for reading only, and an open
  // that meets another program's writer is tried again for up to 5
  // seconds before it fails. POSIX has no share modes: open_for_update.
  [[nodiscard]] virtual std::unique_ptr<File> open_for_update_alone(std::string_view path, Place place) {
    return open_for_update(path, place);
  }
  // open_for_update_alone for a name the caller knows is not in its
  // directory in any letter case (as create_new_file below): the file is
  // made under the name as written, without the search of the whole
  // directory that a name not there as written costs otherwise. A file of
  // exactly that name there after all (another program made it meanwhile)
  // is opened as open_for_update_alone opens it; one another program made
  // meanwhile in other letter case is not seen. Windows, which ignores
  // letter case itself, has no search to save: open_for_update_alone.
  [[nodiscard]] virtual std::unique_ptr<File> open_new_for_update_alone(std::string_view path, Place place) {
    return open_for_update_alone(path, place);
  }
  // Creates a new empty file for writing, replacing any file of that name.
  [[nodiscard]] virtual std::unique_ptr<File> create_file(std::string_view path, Place place) = 0;
  // Gives the file at `from` the name `to`, replacing a file of that name
  // in one step: a reader sees either the old file or the new one.
  virtual void rename_file(std::string_view from, std::string_view to, Place place) = 0;
  // create_file and rename_file for a name the caller knows is not in its
  // directory in any letter case: that directory's find_files did not list
  // it and the caller has not made it since. The name is used as written,
  // without the search of the whole directory that a name not there as
  // written costs otherwise (a name another program gives a file there
  // meanwhile, in other letter case, is not seen). A file of exactly that
  // name is replaced as create_file and rename_file replace it. `from` is
  // a path as create_new_file was given it.
  [[nodiscard]] virtual std::unique_ptr<File> create_new_file(std::string_view path, Place place) = 0;
  virtual void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) = 0;
  // Deletes the file at `path`: `not_found` when there is none, `refused`
  // for a read-only file, a directory and every failure of the system.
  // Never throws, out of memory included: destructors call it while a
  // failure unwinds.
  [[nodiscard]] virtual RemoveOutcome remove_file(std::string_view path) = 0;

  // --- the attached files' copies ----------------------------------------
  // Opens the file at `path` for reading when it is an ordinary file in its
  // directory, as itself: never through a symbolic link or reparse point
  // as its last component, never a directory, device, FIFO or socket (the
  // open does not wait for one), never one a search does not list (a
  // hidden or system file; on POSIX a name beginning with "."). Its
  // directory is found as every path's is. `not_there` for nothing there
  // or something that is not such a file; `could_not_look` when the system
  // could not tell (an I/O error, access refused, too many files open, no
  // memory). Never throws `Failure`. Permission bits are the POSIX mode's
  // (owner, group, others); Windows gives 0666, or 0444 for a read-only
  // file.
  [[nodiscard]] virtual AttachedSource open_attached_source(std::string_view path) = 0;
  // Creates a new empty file at `path` for writing, with the permission
  // bits `permissions` as far as the process's file-creation mask allows
  // (Windows: the security the folder gives every new file). Never opens
  // an existing file and never follows a link: nullptr when anything is at
  // the path already, as written (a file, a link to anything or nothing, a
  // directory). Its directory is found as every path's is. Other failures
  // throw at `place`.
  [[nodiscard]] virtual std::unique_ptr<File> create_exclusive(std::string_view path, std::uint32_t permissions,
                                                               Place place) = 0;
  // The permission bits of what is at `path` itself (a link not followed:
  // its own bits); nullopt when nothing is there. Other failures throw at
  // `place`.
  virtual std::optional<std::uint32_t> permissions_of(std::string_view path, Place place) = 0;

  // --- the program's own files ------------------------------------------
  // Opens the existing file at `path` as itself, for reading, or for
  // reading and writing when `for_update`: never through a symbolic link
  // or reparse point as its last component, and only a regular file (the
  // open of a FIFO does not wait for a writer). nullptr when nothing is
  // there. Anything else at the path (a link to anything or nothing, a
  // FIFO, a device, a directory) throws failure::not_regular_file at
  // `place` at once. A file the program cannot take for its own throws
  // failure::not_own_file at `place`, its reason saying which: on POSIX
  // one whose owner is not the effective user, or that its group or others
  // may write; on Windows one whose owner (where the file system keeps
  // owners) is neither the process's user nor the owner it gives new files.
  // Other failures throw at `place` too.
  [[nodiscard]] virtual std::unique_ptr<File> open_own_file(std::string_view path, bool for_update,
                                                            Place place) = 0;

  // --- which file is at a path ------------------------------------------
  // The identity of the file an open of `path` would open now (a link
  // followed), as File::facts gives it; nullopt when nothing is there.
  // Other failures throw at `place`.
  virtual std::optional<FileIdentity> identity_at(std::string_view path, Place place) = 0;
  // identity_at, and the length of that file where the same look tells it
  // (a platform whose look does not leaves it nullopt): one look says which
  // file is there and how long it is at once.
  struct FileAtPath {
    FileIdentity identity;
    std::optional<std::uint64_t> length;
  };
  virtual std::optional<FileAtPath> file_at(std::string_view path, Place place) {
    std::optional<FileIdentity> identity = identity_at(path, place);
    if (!identity) return std::nullopt;
    return FileAtPath{*identity, std::nullopt};
  }

  // --- the open-file limit -----------------------------------------------
  // How many more files the process may have open at once, now: the
  // system's limit less the files already open (at least 0).
  virtual std::size_t files_left_to_open() = 0;
  // --- files that may refuse, the run lock, directory access ----------
  // open_for_reading, and an existing file opened for reading and writing
  // (never created), with the refusal of that one file as a value (see
  // OpenAttempt); failures that would stop any file (too many files open,
  // no memory) throw at `place`.
  [[nodiscard]] virtual OpenAttempt try_open_for_reading(std::string_view path, Place place) = 0;
  [[nodiscard]] virtual OpenAttempt try_open_for_update(std::string_view path, Place place) = 0;
  // remove_file, only while the file at `path` is still the one `as_read`
  // describes (the same identity, length and time of last write, looked at
  // just before the delete); `changed` and the file untouched otherwise.
  // What is checked is what is deleted: a file another program puts at the
  // path meanwhile (an editor saving a letter over it) is never removed. A
  // check that could not look at the file (the system fails to tell
  // whether it is there) is `refused`, never `not_found`. The POSIX
  // platform renames the file to a private name for the check
  // (posix_remove_as_read.h).
  [[nodiscard]] virtual RemoveOutcome remove_file_as_read(std::string_view path, const FileFacts& as_read) = 0;
  // find_files for a directory that must be there: one that does not exist
  // throws failure::path_not_found, one that cannot be read
  // failure::access_refused, a pattern holding a NUL byte
  // failure::bad_file_name, and every search that could not look its
  // failure, at `place`. An existing directory without a match gives
  // nothing.
  virtual std::vector<std::string> list_files(std::string_view pattern, Place place) = 0;
  // What the running user may do in `directory` (a directory text as in
  // the settings, "" for the current one), asked once for all its files.
  virtual DirectoryAccess directory_access(std::string_view directory) = 0;
  // One try at the run lock of the directory that holds the log at `path`,
  // never waiting: held, busy while another process holds it, or no_locks
  // when the file system refuses to lock at all. The lock lives as long as
  // the directory, whatever becomes of the log: renaming, removing or
  // replacing the log never frees it (POSIX locks the directory itself;
  // Windows a byte of the log far past its end, through a handle that lets
  // nobody rename or remove the log while it is open, and the directory's
  // own lock as lock_directory takes it). The log's bytes are
  // never touched. A log at `path` that is not a regular file (a FIFO, a
  // device, a directory) throws failure::not_regular_file at `place` at
  // once, never waiting for a writer as an open of a FIFO would; other
  // failures throw at `place` too.
  [[nodiscard]] virtual LockAttempt lock_run(std::string_view path, Place place) = 0;

  // --- whether a path may be written -----------------------------------
  // Whether the running user may write what is at `path`, asked of the
  // system without creating, opening for writing or changing anything: an
  // existing file's bytes, as open_for_update would open it; for a
  // directory (a path naming one, or a directory text as in the settings,
  // "" for the current one), files made in it. refused: a read-only file
  // (on POSIX one without owner-write permission, which no open for
  // writing takes, whoever runs the program; on Windows the read-only
  // attribute), permissions or security that refuse this user, an
  // immutable file. could_not_look: a directory on the way this user may
  // not search, an I/O error, a name the system cannot take, another
  // program holding the file so that it could not be asked: never taken
  // for not_there or may_write. A path holding a NUL byte names nothing
  // (not_there). Never throws `Failure`.
  virtual WriteAccess write_access(std::string_view path) = 0;
  // One try, never waiting, at the lock of the directory `directory` (a
  // directory text as in the settings, "" for the current one): the lock
  // lock_run takes for the directory holding its log, so that the two
  // keep each other out, from any process on this machine, whatever text
  // names the directory (another letter case, a symbolic link: the lock
  // is on the directory the text leads to). held, busy, no_locks as
  // lock_run; not_there when no directory is at the text, or one the
  // running user may not open (the steps that use it say so); the attempt
  // names the directory's identity. A process that holds a directory's
  // lock and asks for it again may get busy (POSIX) or held (Windows): a
  // caller compares identities rather than ask twice. Nothing is written,
  // in the directory or anywhere on disk. Other failures throw at `place`.
  [[nodiscard]] virtual LockAttempt lock_directory(std::string_view directory, Place place) = 0;
};

}  // namespace zandrell
