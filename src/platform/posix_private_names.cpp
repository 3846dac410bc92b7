#include "platform/posix_private_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace zandrell::posix {

// The same file gets the same private names in every run, so that a run
// that finds a delete of it stopped by a kill can find it again; a name
// another file holds already makes the delete try the next.
std::string private_name(std::string_view path, const FileIdentity& identity, int attempt) {
  std::size_t slash = path.find_last_of("/\\");
  std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  std::string_view extension = dot != std::string_view::npos && dot > name_start ? path.substr(dot) : "";
  // FNV-1a over the identity and the attempt.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint64_t word : {identity.volume, identity.index, static_cast<std::uint64_t>(attempt)})
    for (int shift = 0; shift < 64; shift += 8) hash = (hash ^ ((word >> shift) & 0xFF)) * 0x100000001b3u;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>((hash ^ (hash >> 32)) & 0xFFFFFFu));
  return std::string(path.substr(0, name_start)) + "ZR" + digits + std::string(extension);
}

bool no_replace_refused(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

int rename_to_nothing(const std::string& from, const std::string& to, std::mutex& look_then_rename) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!no_replace_refused(errno)) return errno;
#endif
  std::lock_guard<std::mutex> turn(look_then_rename);
  struct stat st;
  if (::fstatat(AT_FDCWD, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0 ? 0 : errno;
}

// RENAME_NOREPLACE, else a second name made (link(2) refuses a name that
// is taken) and the private one removed, else, on a file system without
// second names, as rename_to_nothing.
int put_back(const std::string& from, const std::string& to, std::mutex& look_then_rename) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!no_replace_refused(errno)) return errno;
#endif
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    (void)::unlinkat(AT_FDCWD, from.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  return rename_to_nothing(from, to, look_then_rename);
}

}  // namespace zandrell::posix
