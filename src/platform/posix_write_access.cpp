#include "platform/posix_write_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_failure.h"

namespace zandrell::posix {

WriteAccess write_access(const Paths& paths, std::string_view path) {
  // "" is the current directory, which a look-up takes for no path at all.
  Paths::Lookup found = paths.look_up(path.empty() ? std::string_view(".") : path);
  if (!found.exists) {
    // A search refused on the way (EACCES) is no proof that nothing is there.
    if (component_missing(found.error)) return {WriteLook::not_there, false, failure::path_not_found};
    return {WriteLook::could_not_look, false, failure_number(found.error)};
  }
  const bool directory = S_ISDIR(found.st.st_mode);
  if (S_ISREG(found.st.st_mode) && (found.st.st_mode & S_IWUSR) == 0)
    return {WriteLook::refused, false, failure::access_refused};
  if (::faccessat(AT_FDCWD, found.native.c_str(), directory ? W_OK | X_OK : W_OK, AT_EACCESS) == 0)
    return {WriteLook::may_write, directory, 0};
  const int error = errno;
  switch (error) {
    case EROFS: return {WriteLook::read_only_volume, directory, failure::write_protected};
    // EPERM: an immutable file; ETXTBSY: a program being run.
    case EACCES: case EPERM: case ETXTBSY: return {WriteLook::refused, directory, failure::access_refused};
    default: return {WriteLook::could_not_look, directory, failure_number(error)};
  }
}

}  // namespace zandrell::posix
