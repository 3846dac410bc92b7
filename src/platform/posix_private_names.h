#pragma once
// The private names a POSIX delete gives a file before it looks at it
// (posix_remove_as_read.h), and the renames to and from them, none of
// which replaces a file.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::posix {

// The private names a delete tries for the file `identity` at `path` (a
// path as the program or the system writes it), in turn:
// "ZR", six hexadecimal digits that follow from the identity and the
// attempt, and the name's own extension, in the same directory.
inline constexpr int private_name_tries = 8;
std::string private_name(std::string_view path, const FileIdentity& identity, int attempt);

// True for the errors of a file system that cannot rename without
// replacing (RENAME_NOREPLACE refused).
bool no_replace_refused(int error);

// The renames below take paths as the system takes them, and give 0 or
// the errno of the failure.

// `from` renamed to `to` only while nothing is at `to` (EEXIST when
// something is): in one step where the file system can, else after a look
// that finds nothing at `to` just before, `look_then_rename` held. For a
// `to` no other program knows (a private name), and no other delete of the
// batch may look at meanwhile, the look leaves no gap.
int rename_to_nothing(const std::string& from, const std::string& to, std::mutex& look_then_rename);

// A private name `from` given back its file's own name `to`, never over a
// file another program put there meanwhile.
int put_back(const std::string& from, const std::string& to, std::mutex& look_then_rename);

}  // namespace zandrell::posix
