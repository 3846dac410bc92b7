#pragma once
// Platform::open_own_file on POSIX systems (win32_own_file.h is the
// Windows side): the program's own file opened as itself.

#include <sys/types.h>

#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {

// Platform::open_own_file, with paths found by `paths`, for the program
// running as `user`.
std::unique_ptr<File> open_own_file(const Paths& paths, std::string_view path, bool for_update, uid_t user,
                                    Place place);

}  // namespace zandrell::posix
