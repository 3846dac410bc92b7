#include "platform/posix_remove_as_read.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file.h"

namespace zandrell::posix {

bool same_file(const FileFacts& now, const FileFacts& as_read) {
  return now.identity == as_read.identity && now.length == as_read.length && now.modified == as_read.modified;
}

// The file renamed from `name` to `hidden` (the private name of
// `attempt`) in its directory. Whatever the name held when it was
// renamed is now at the private name, and stays there: this look is of
// the file the unlink removes (a symbolic link that leads nowhere is no
// file). Not the file read, or not removed: its name back, unless another
// file has taken that name meanwhile.
RemoveOutcome judged_at_private_name(const std::string& name, const std::string& hidden, int attempt,
                                     const FileFacts& as_read, uid_t user, std::mutex& look_then_rename,
                                     int& kept_at) {
  struct stat st;
  RemoveOutcome outcome = RemoveOutcome::refused;
  if (::fstatat(AT_FDCWD, hidden.c_str(), &st, 0) == 0) {
    FileFacts now = facts_of(st, user);
    if (!same_file(now, as_read)) outcome = RemoveOutcome::changed;
    else if (!now.read_only && ::unlinkat(AT_FDCWD, hidden.c_str(), 0) == 0) return RemoveOutcome::removed;
  } else if (component_missing(errno)) {
    outcome = RemoveOutcome::not_found;
  }
  if (put_back(hidden, name, look_then_rename) != 0) kept_at = attempt;
  return outcome;
}

// A look before the rename would cost every delete a call that only the
// few files changed since their reading need; the look after it is the
// one that decides in any case.
std::optional<RemoveOutcome> remove_at(const std::string& name, const FileFacts& as_read, uid_t user,
                                       std::mutex& look_then_rename, int& kept_at) {
  kept_at = -1;
  struct stat st;
#ifdef RENAME_NOREPLACE
  bool renames_without_replacing = true;
  for (int attempt = 0; attempt < private_name_tries; ++attempt) {
    std::string hidden = private_name(name, as_read.identity, attempt);
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, hidden.c_str(), RENAME_NOREPLACE) == 0)
      return judged_at_private_name(name, hidden, attempt, as_read, user, look_then_rename, kept_at);
    if (component_missing(errno)) return std::nullopt;
    renames_without_replacing = !no_replace_refused(errno);
    if (errno != EEXIST) break;
  }
  if (renames_without_replacing) {
    // Not renamed: the file at its name tells what a look before would have.
    if (::fstatat(AT_FDCWD, name.c_str(), &st, 0) == 0 && !same_file(facts_of(st, user), as_read))
      return RemoveOutcome::changed;
    return RemoveOutcome::refused;
  }
#endif
  if (::fstatat(AT_FDCWD, name.c_str(), &st, 0) != 0)
    return component_missing(errno) ? std::nullopt : std::optional<RemoveOutcome>(RemoveOutcome::refused);
  return remove_as_read(name, st, as_read, user, look_then_rename, kept_at);
}

RemoveOutcome remove_as_read(const std::string& name, const struct stat& seen,
                             const FileFacts& as_read, uid_t user, std::mutex& look_then_rename, int& kept_at) {
  kept_at = -1;
  // Most files are judged by the look already taken: no rename for a file
  // seen to be changed or read-only.
  FileFacts now = facts_of(seen, user);
  if (!same_file(now, as_read)) return RemoveOutcome::changed;
  if (now.read_only) return RemoveOutcome::refused;

  std::string hidden;
  int attempt = 0;
  for (;; ++attempt) {
    hidden = private_name(name, as_read.identity, attempt);
    int error = rename_to_nothing(name, hidden, look_then_rename);
    if (error == 0) break;
    if (error == ENOENT) return RemoveOutcome::not_found;
    if (error != EEXIST || attempt + 1 == private_name_tries) return RemoveOutcome::refused;
  }
  return judged_at_private_name(name, hidden, attempt, as_read, user, look_then_rename, kept_at);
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
