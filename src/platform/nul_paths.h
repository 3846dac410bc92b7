#pragma once
// Paths holding a NUL byte. The system calls of both systems take a path
// up to its first NUL, so such a path would name another file, one the
// program never meant: no platform lets it reach the system.

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace zandrell {

// True when `path` holds a NUL byte.
bool holds_nul(std::string_view path);

// `system` with every path holding a NUL refused before it reaches it: a
// search finds nothing (find_files, directory_exists, lock_directory), a
// delete, an attached source and its permission bits find no file, and
// every other call throws `Failure` with failure::bad_file_name at the
// caller's place.
std::unique_ptr<Platform> refusing_nul_paths(std::unique_ptr<Platform> system);

}  // namespace zandrell
