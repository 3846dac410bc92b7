#include "platform/posix_own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_failure.h"
#include "platform/posix_file.h"

namespace zandrell::posix {
namespace {

// The errors of the open itself that say something other than a regular
// file is at the path: a symbolic link (O_NOFOLLOW), a directory opened
// for writing, a FIFO or socket without a reader (ENXIO).
bool says_not_regular(int error) { return error == ELOOP || error == EISDIR || error == ENXIO; }

[[noreturn]] void not_regular(std::string_view path, Place place) {
  throw Failure(failure::not_regular_file, place, std::string(path),
                std::string(reason_of_number(failure::not_regular_file)));
}

// Whose the file is, as ssh asks it of its own files: what another user
// wrote, or could have written, is not the run's.
void check_own(const struct stat& st, uid_t user, std::string_view path, Place place) {
  if (st.st_uid != user) throw Failure(failure::not_own_file, place, std::string(path), "it belongs to another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw Failure(failure::not_own_file, place, std::string(path), "users other than its owner may write it");
}

}  // namespace

// One open decides, and the look that follows is at the open file, so
// nothing can be put in the file's place between the two. O_NONBLOCK keeps
// the open of a FIFO from waiting for a writer; it is taken off again
// once the file is known to be a regular one: the status flags set again
// are those the open was given, which the run knows without asking.
std::unique_ptr<File> open_own_file(const Paths& paths, std::string_view path, bool for_update, uid_t user,
                                    Place place) {
  const int flags = (for_update ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NOCTTY;
  int fd = paths.open(path, flags | O_NONBLOCK);
  if (fd < 0) {
    if (component_missing(errno)) return nullptr;
    if (says_not_regular(errno)) not_regular(path, place);
    fail(errno, place, path);
  }
  std::unique_ptr<File> file = make_file(fd, user, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(errno, place, path);
  if (!S_ISREG(st.st_mode)) not_regular(path, place);
  check_own(st, user, path, place);
  if (::fcntl(fd, F_SETFL, flags) != 0) fail(errno, place, path);
  return file;
}

}  // namespace zandrell::posix
