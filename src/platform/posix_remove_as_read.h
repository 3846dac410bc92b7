#pragma once
// Platform::remove_file_as_read on POSIX systems: the file is deleted only
// when it is the one that was read, without a moment between the check
// and the delete in which another file could take its name.

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace zandrell::posix {

// Deletes the file at `native` (a path as the system takes it, found by
// a look that saw `seen`, a final symbolic link followed) when it is still
// the file `as_read` describes: the same identity, length and time of
// last write. The file is first given a private name in its directory
// ("ZR", six random hexadecimal digits and the file's own extension:
// 1.MSG becomes ZR3FA09C.MSG), which no other program knows, so what is
// checked there is what is deleted. A file that is not the one read (an
// editor saved a letter over it meanwhile) gets its name back without
// replacing anything; when another file has taken that name by then, or
// the process is killed before, it stays under its private name, where a
// listing of its directory by extension still finds it.
RemoveOutcome remove_as_read(const std::string& native, const struct stat& seen, const FileFacts& as_read,
                             uid_t user);

}  // namespace zandrell::posix
