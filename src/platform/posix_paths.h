#pragma once
// How a path text written the DOS way finds its file on a POSIX system:
// tried exactly as written first, and only when that finds nothing with
// each component looked up ignoring letter case, so the common case costs
// one system call (see path_rules.h for the text rules).

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace zandrell::posix {

class Paths {
 public:
  // Relative paths are found in `working_directory` ("" for the process's
  // current directory).
  explicit Paths(std::string working_directory);

  // The path exactly as written: separators made "/", relative to the
  // working directory.
  std::string literal(std::string_view path) const;

  // The path with each component that is not there as written replaced by
  // the entry that matches it ignoring case; components that match nothing
  // stay as written, so a new file is created under the name as given.
  std::string resolve(std::string_view path) const;
  // resolve() of a path whose literal form is known not to be there.
  std::string resolve_missing(std::string_view path) const;

  // A new name in its directory: the directory found as resolve() finds
  // it, the name as written.
  std::string in_found_directory(std::string_view path) const;

  // What a path leads to: the path to use and the status of the file there
  // (a final symbolic link followed); `exists` is false when there is none.
  struct Lookup {
    std::string native;
    bool exists = false;
    struct stat st {};
  };
  // One lstat when the path is there as written (a second call only for a
  // symbolic link); otherwise the path found ignoring case, and its status.
  Lookup look_up(std::string_view path) const;

 private:
  std::string base_;
};

}  // namespace zandrell::posix
