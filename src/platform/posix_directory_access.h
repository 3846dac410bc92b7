#pragma once
// What the running user may do in a directory, on POSIX systems.

#include <string>

#include "platform/platform.h"

namespace zandrell::posix {

// Platform::directory_access for the directory at `native` (a path as the
// system takes it, "" for the current directory), asked of the system with
// the program's effective user: access() for reading and writing (which
// also tells a file system mounted read-only), and the directory's status
// for the sticky bit and its owner.
DirectoryAccess directory_access(const std::string& native);

}  // namespace zandrell::posix
