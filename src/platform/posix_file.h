#pragma once
// An open file on POSIX systems, for the POSIX platform (win32_file.h is
// the Windows side).

#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::posix {

// Takes over the descriptor `fd` and closes it when destroyed. Reads and
// writes name their offset in each call (pread, pwrite), so the
// descriptor's own file position is never used. `user` is the effective
// user the program runs as, whose the file may be (FileFacts::owned);
// `path` is the file as the run named it, which its failures name.
std::unique_ptr<File> make_file(int fd, uid_t user, std::string_view path);

// The descriptor of a file make_file made, and its path as its failures
// name it; fd -1 for any other File (a test's, a decorator's).
struct Descriptor {
  int fd = -1;
  std::string_view path;
};
Descriptor descriptor_of(File& file);

// What a file's status tells as FileFacts (File::facts of the file), for
// the program running as `user`.
FileFacts facts_of(const struct stat& st, uid_t user);

}  // namespace zandrell::posix
