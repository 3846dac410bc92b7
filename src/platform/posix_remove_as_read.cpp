#include "platform/posix_remove_as_read.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/posix_file.h"

namespace zandrell::posix {
namespace {

bool same_file(const FileFacts& now, const FileFacts& as_read) {
  return now.identity == as_read.identity && now.length == as_read.length && now.modified == as_read.modified;
}

// Random bits for a private name; from the clock and the process when the
// system gives none.
unsigned random_bits() {
  unsigned bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == sizeof bits) return bits;
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<unsigned>(ticks) ^ (static_cast<unsigned>(::getpid()) << 8) ^ static_cast<unsigned>(ticks >> 32);
}

// `native` with its name made private: ZR, six hexadecimal digits, and
// the extension of the name.
std::string private_name(const std::string& native) {
  std::size_t slash = native.rfind('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = native.rfind('.');
  std::string extension = dot != std::string::npos && dot > name_start ? native.substr(dot) : "";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06X", random_bits() & 0xFFFFFFu);
  return native.substr(0, name_start) + "ZR" + digits + extension;
}

// The errors of a file system that cannot rename without replacing.
bool no_replace_refused(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// rename(2) of `from` to `to` only while nothing is at `to`: in one step
// where the file system can (RENAME_NOREPLACE), else after a look that
// finds nothing at `to` just before. 0, or the errno of the failure
// (EEXIST when something is at `to`). For a `to` no other program knows
// (a private name), the look leaves no gap that matters.
int rename_to_nothing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!no_replace_refused(errno)) return errno;
#endif
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A private name `from` given back its file's own name `to`, never over a
// file another program put there meanwhile: RENAME_NOREPLACE, else a
// second name made (link(2) refuses a name that is taken) and the private
// one removed, else, on a file system without second names, as
// rename_to_nothing.
int put_back(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!no_replace_refused(errno)) return errno;
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    (void)::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  return rename_to_nothing(from, to);
}

}  // namespace

RemoveOutcome remove_as_read(const std::string& native, const struct stat& seen, const FileFacts& as_read,
                             uid_t user) {
  // Most files are judged by the look already taken: no rename for a file
  // seen to be changed or read-only.
  FileFacts now = facts_of(seen, user);
  if (!same_file(now, as_read)) return RemoveOutcome::changed;
  if (now.read_only) return RemoveOutcome::refused;

  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = private_name(native);
    int error = rename_to_nothing(native, hidden);
    if (error == 0) break;
    if (error == ENOENT) return RemoveOutcome::not_found;
    if (error != EEXIST || attempt == 7) return RemoveOutcome::refused;
  }
  // Whatever the name held when it was renamed is now at the private name,
  // and stays there: this look is of the file the unlink removes.
  struct stat st;
  RemoveOutcome outcome = RemoveOutcome::refused;
  if (::stat(hidden.c_str(), &st) == 0) {
    now = facts_of(st, user);
    if (!same_file(now, as_read)) outcome = RemoveOutcome::changed;
    else if (!now.read_only && ::unlink(hidden.c_str()) == 0) return RemoveOutcome::removed;
  }
  // Not the file read, or not removed: its name back, unless another file
  // has taken that name meanwhile.
  (void)put_back(hidden, native);
  return outcome;
}

}  // namespace zandrell::posix
