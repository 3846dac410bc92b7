#include "platform/posix_directory_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zandrell::posix {

DirectoryAccess directory_access(const Paths::Lookup& found, uid_t user) {
  const char* path = found.native.empty() ? "." : found.native.c_str();
  DirectoryAccess access;
  struct stat st = found.st;
  const bool exists = found.native.empty() ? ::stat(path, &st) == 0 : found.exists;
  if (!exists || !S_ISDIR(st.st_mode)) return access;
  access.exists = true;
  access.may_read = ::faccessat(AT_FDCWD, path, R_OK | X_OK, AT_EACCESS) == 0;
  // A read-only file system answers a write permission with EROFS before
  // it looks at any permission bit.
  access.may_write = ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0;
  access.read_only_volume = !access.may_write && errno == EROFS;
  // In a sticky directory a file may be removed only by its owner, the
  // directory's owner, or a privileged user.
  access.own_files_only = (st.st_mode & S_ISVTX) != 0 && st.st_uid != user && user != 0;
  return access;
}

}  // namespace zandrell::posix
