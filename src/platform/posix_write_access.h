#pragma once
// Whether the running user may write at a path, on POSIX systems.

#include <string_view>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {

// Platform::write_access of `path` as `paths` finds it (a final symbolic
// link followed): what is there from its status, then access() with the
// program's effective user for writing (a directory: writing and
// searching), which also tells a file system mounted read-only and an
// immutable file. A regular file without owner-write permission is
// refused before access() is asked, as every open for writing refuses it.
WriteAccess write_access(const Paths& paths, std::string_view path);

}  // namespace zandrell::posix
