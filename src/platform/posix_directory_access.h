#pragma once
// What the running user may do in a directory, on POSIX systems.

#include <sys/types.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {

// Platform::directory_access for the directory as `found` found it
// (Paths::look_up: its status, a final link followed; an empty path for
// the current directory), asked of the system with the program's effective
// user, `user`: access() for reading and writing (which also tells a file
// system mounted read-only), and the directory's status for the sticky bit
// and its owner.
DirectoryAccess directory_access(const Paths::Lookup& found, uid_t user);

}  // namespace zandrell::posix
