#include "platform/posix_attached_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_rules.h"
#include "platform/posix_failure.h"
#include "platform/posix_file.h"

namespace zandrell::posix {
namespace {

constexpr mode_t permission_bits = 0777;

// The errors of an open that say no ordinary file is there as itself:
// nothing there, a symbolic link (O_NOFOLLOW), a socket, a name too long.
// Every other error is a look that failed.
bool says_not_there(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO || error == ENAMETOOLONG;
}

}  // namespace

// One open decides, and the look that follows is at the open file, so
// nothing can be put in the source's place between the two. O_NONBLOCK
// keeps the open of a FIFO from waiting for a writer; a regular file's
// reads do not heed it.
AttachedSource open_attached_source(const Paths& paths, std::string_view path, uid_t user) {
  std::string_view name = path_rules::split_directory(path).name;
  if (name.empty() || name.front() == '.') return {};
  int fd = paths.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {says_not_there(errno) ? SourceLook::not_there : SourceLook::could_not_look, nullptr, 0};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {SourceLook::could_not_look, nullptr, 0};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  return {SourceLook::found, make_file(fd, user, path), static_cast<std::uint32_t>(st.st_mode & permission_bits)};
}

// O_EXCL fails on any name that is there, a link to nothing included;
// O_NOFOLLOW says so once more.
std::unique_ptr<File> create_exclusive(const Paths& paths, std::string_view path, std::uint32_t permissions,
                                       uid_t user, Place place) {
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  int fd = paths.create_new(path, flags, static_cast<mode_t>(permissions) & permission_bits);
  if (fd < 0) {
    if (errno == EEXIST || errno == ELOOP) return nullptr;
    fail(errno, place, path);
  }
  return make_file(fd, user, path);
}

std::optional<std::uint32_t> permissions_of(const Paths& paths, std::string_view path, Place place) {
  Paths::Lookup found = paths.look_up_entry(path);
  if (found.exists) return static_cast<std::uint32_t>(found.st.st_mode & permission_bits);
  if (component_missing(found.error)) return std::nullopt;
  fail(found.error, place, path);
}

}  // namespace zandrell::posix
