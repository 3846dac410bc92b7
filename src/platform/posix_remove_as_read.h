#pragma once
// Platform::remove_file_as_read on POSIX systems: the file is deleted only
// when it is the one that was read, without a moment between the check
// and the delete in which another file could take its name.

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_paths.h"
#include "platform/posix_private_names.h"

namespace zandrell::posix {

// Deletes the file at `name` (a path as the system takes it) when it is
// still the file `as_read` describes: the same identity, length and time of last write.
// The file is first given a private name in its directory (private_name:
// 1.MSG becomes ZR3FA09C.MSG), which no other program uses, so what is
// checked there is what is deleted. A file that is not the one read (an
// editor saved a letter over it meanwhile) gets its name back without
// replacing anything; when another file has taken that name by then, or
// the process is killed before, it stays under its private name, where a
// listing of its directory by extension still finds it, and where the
// delete of the same file finds it again (posix_platform.cpp). `kept_at`
// is set to the attempt whose private name the file stays under (its name
// could not be given back), else -1.
//
// remove_at renames whatever is at the name at once, without a look
// first: the look at the private name decides. A rename refused otherwise
// (every private name taken, no permission, a failing disk) leaves the
// file at its name, and a look at it there tells changed from refused.
// nullopt when nothing is at the name as written: it may be there in
// other letter case, or under a private name a stopped delete left, and
// the caller looks the path up (remove_as_read). On a file system that
// cannot rename without replacing, remove_as_read after a look.
std::optional<RemoveOutcome> remove_at(const std::string& name, const FileFacts& as_read, uid_t user,
                                       std::mutex& look_then_rename, int& kept_at);

// The same for a file whose look (a final symbolic link followed) saw
// `seen`: a file seen changed or read-only is not renamed. On a file
// system that cannot rename without replacing, the private name is
// looked at and then renamed to, with `look_then_rename` held: the
// deletes of one batch, which run at once, may try the same private name.
RemoveOutcome remove_as_read(const std::string& name, const struct stat& seen,
                             const FileFacts& as_read, uid_t user, std::mutex& look_then_rename, int& kept_at);

// True when `now` is the file `as_read` describes: the same identity,
// length and time of last write.
bool same_file(const FileFacts& now, const FileFacts& as_read);

// The rest of remove_at once `name` is renamed to `hidden`, its private
// name of `attempt`: the look there decides, and a file not removed gets
// its name back (`kept_at` set when it could not).
RemoveOutcome judged_at_private_name(const std::string& name, const std::string& hidden, int attempt,
                                     const FileFacts& as_read, uid_t user, std::mutex& look_then_rename,
                                     int& kept_at);

// How a delete looks a path up: Paths::look_up, or the look-ups of one
// batch (posix_listed_names.h).
using LookUp = std::function<Paths::Lookup(std::string_view)>;

// The file `as_read` under a private name of `path` (a path as the
// program writes it, found by `look_up`), where a delete of it that a kill
// stopped left it: removed there when it is the file read; refused when it
// cannot be, or when a look could not tell; changed when it is that file
// changed since (marked sent); `stands_at` set to the private name of a
// file found and kept. nullopt when it is under none of them.
std::optional<RemoveOutcome> remove_under_private_name(const LookUp& look_up, std::string_view path,
                                                       const FileFacts& as_read, uid_t user, std::string& stands_at);

}  // namespace zandrell::posix
