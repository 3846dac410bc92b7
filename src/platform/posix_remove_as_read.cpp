#include "platform/posix_remove_as_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/posix_file.h"

namespace zandrell::posix {
namespace {

bool same_file(const FileFacts& now, const FileFacts& as_read) {
  return now.identity == as_read.identity && now.length == as_read.length && now.modified == as_read.modified;
}

}  // namespace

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

bool is_file_read(const struct stat& st, const FileFacts& as_read, uid_t user) {
  return same_file(facts_of(st, user), as_read);
}

namespace {

// The errors of a file system that cannot rename without replacing.
bool no_replace_refused(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// rename(2) of `from` to `to` only while nothing is at `to`: in one step
// where the file system can (RENAME_NOREPLACE), else after a look that
// finds nothing at `to` just before, `look_then_rename` held. 0, or the
// errno of the failure (EEXIST when something is at `to`). For a `to` no
// other program knows (a private name), and no other delete of the batch
// may look at meanwhile, the look leaves no gap.
int rename_to_nothing(const std::string& from, const std::string& to, std::mutex& look_then_rename) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!no_replace_refused(errno)) return errno;
#endif
  std::lock_guard<std::mutex> turn(look_then_rename);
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
int put_back(const std::string& from, const std::string& to, std::mutex& look_then_rename) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!no_replace_refused(errno)) return errno;
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    (void)::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  return rename_to_nothing(from, to, look_then_rename);
}

}  // namespace

RemoveOutcome remove_as_read(const std::string& native, const struct stat& seen, const FileFacts& as_read,
                             uid_t user, std::mutex& look_then_rename, int& kept_at) {
  kept_at = -1;
  // Most files are judged by the look already taken: no rename for a file
  // seen to be changed or read-only.
  FileFacts now = facts_of(seen, user);
  if (!same_file(now, as_read)) return RemoveOutcome::changed;
  if (now.read_only) return RemoveOutcome::refused;

  std::string hidden;
  int attempt = 0;
  for (;; ++attempt) {
    hidden = private_name(native, as_read.identity, attempt);
    int error = rename_to_nothing(native, hidden, look_then_rename);
    if (error == 0) break;
    if (error == ENOENT) return RemoveOutcome::not_found;
    if (error != EEXIST || attempt + 1 == private_name_tries) return RemoveOutcome::refused;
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
  if (put_back(hidden, native, look_then_rename) != 0) kept_at = attempt;
  return outcome;
}

// Every name is tried: a free one is no proof that the file is not under
// a later one, since the file that held that name when the delete took
// the next may have gone since (another delete of the same batch).
std::optional<RemoveOutcome> remove_under_private_name(const LookUp& look_up, std::string_view path,
                                                       const FileFacts& as_read, uid_t user, std::string& stands_at) {
  for (int attempt = 0; attempt < private_name_tries; ++attempt) {
    std::string name = private_name(path, as_read.identity, attempt);
    Paths::Lookup hidden = look_up(name);
    if (!hidden.exists) {
      if (component_missing(hidden.error)) continue;
      return RemoveOutcome::refused;  // could not look: never "not there"
    }
    FileFacts now = facts_of(hidden.st, user);
    if (now.identity != as_read.identity) continue;
    if (!same_file(now, as_read)) {
      stands_at = std::move(name);
      return RemoveOutcome::changed;
    }
    if (!now.read_only && ::unlink(hidden.native.c_str()) == 0) return RemoveOutcome::removed;
    stands_at = std::move(name);
    return RemoveOutcome::refused;
  }
  return std::nullopt;
}

}  // namespace zandrell::posix
