#pragma once
// How a path text finds its file on Windows (posix_paths.h is the POSIX
// side). The DOS conventions are the system's own here: drive letters,
// "\" and "/" both separating, names found whatever their letter case. A
// path therefore goes to the system as written; only a relative one is put
// under the working directory that tests give.

#include <string>
#include <string_view>

namespace zandrell::win32 {

class Paths {
 public:
  // Relative paths are found in `working_directory` ("" for the process's
  // current directory).
  explicit Paths(std::string working_directory);

  // The path under the working directory unless it names its own root or
  // drive.
  std::string native(std::string_view path) const;
  // native(), in the wide characters the system's calls take.
  std::wstring wide(std::string_view path) const;
  // A directory text ("" for the working directory, with or without its
  // trailing separator) as the directory's own path: no trailing separator
  // but a drive's root ("C:\"), "." for the working directory.
  std::wstring directory(std::string_view directory) const;
  // The search of every name in a directory text.
  std::wstring every_name_in(std::string_view directory) const;

 private:
  std::string base_;
};

}  // namespace zandrell::win32
