#pragma once
// How a path text written the DOS way finds its file on a POSIX system
// (win32_paths.h is the Windows side): tried exactly as written first, and
// only when that finds nothing with each component looked up ignoring
// letter case, so the common case costs one system call (see path_rules.h
// for the text rules).

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace zandrell::posix {

// True for the errors that say a component of a path is not there as
// written (ENOENT, ENOTDIR): nothing there, as opposed to could not look.
bool component_missing(int error);

class Paths {
 public:
  // Relative paths are found in `working_directory` ("" for the process's
  // current directory).
  explicit Paths(std::string working_directory);

  // The path exactly as written: separators made "/", relative to the
  // working directory.
  std::string literal(std::string_view path) const;

  // A path found ignoring case, or why it could not be looked for.
  struct Resolved {
    std::string native;
    // The errno of a look that failed other than by a missing component
    // (a directory that could not be read: EMFILE, EIO, EACCES, ENOMEM...),
    // else 0. A path that could not be looked for is never taken for one
    // that is not there.
    int error = 0;
  };

  // The path with each component that is not there as written replaced by
  // the entry that matches it ignoring case; components that match nothing
  // stay as written, so a new file is created under the name as given.
  Resolved resolve(std::string_view path) const;
  // resolve() of a path whose literal form is known not to be there.
  Resolved resolve_missing(std::string_view path) const;

  // A new name in its directory: the directory found as resolve() finds
  // it, the name as written.
  Resolved in_found_directory(std::string_view path) const;

  // What a path leads to: the path to use and the status of the file there
  // (a final symbolic link followed); `exists` is false when there is none
  // or it could not be looked for, and `error` then says which: ENOENT or
  // ENOTDIR for nothing there, any other errno for a look that failed.
  struct Lookup {
    std::string native;
    bool exists = false;
    struct stat st {};
    int error = 0;
  };
  // One lstat when the path is there as written (a second call only for a
  // symbolic link); otherwise the path found ignoring case, and its status.
  Lookup look_up(std::string_view path) const;
  // The same for the entry itself, a symbolic link not followed.
  Lookup look_up_entry(std::string_view path) const;

  // --- system calls on a path: as written, then ignoring case -----------
  // Each tries the path as written, and only when a component of it is
  // missing the path found ignoring case. -1 (or nullptr) with errno as the
  // last try left it when both fail, or as the search for other letter case
  // left it when that search could not read a directory (never ENOENT
  // then). Descriptors are opened close-on-exec.

  // open(2) of an existing file with `flags`.
  int open(std::string_view path, int flags) const;
  // open(2) of a new file with `flags` (O_CREAT | O_EXCL) and `mode`
  // (less the umask): the name as written, in its directory as written or
  // found ignoring case.
  int create_new(std::string_view path, int flags, mode_t mode = 0666) const;
  // open(2) of the directory `directory` (a directory text, "" for the
  // working directory), to flush it.
  int open_directory(std::string_view directory) const;
  // opendir of the directory `directory`, and the path it was opened by
  // ("" for the working directory): the path to put before each entry's name.
  struct Listing {
    DIR* dir = nullptr;
    std::string native;
  };
  Listing open_listing(std::string_view directory) const;

  // rename(2) of `from` to `to` while nothing is at `to`: the two paths as
  // written, then in their directories found ignoring case. `name_taken`
  // when something is at `to` after all, or a directory of the two is
  // missing both ways (the ordinary rename then decides).
  struct NewNameRename {
    enum Result { renamed, name_taken, failed } result = renamed;
    int error = 0;  // the errno of a failed call
  };
  NewNameRename rename_to_new_name(std::string_view from, std::string_view to) const;

 private:
  std::string base_;
};

}  // namespace zandrell::posix
