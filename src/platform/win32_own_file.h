#pragma once
// Platform::open_own_file on Windows (posix_own_file.h is the POSIX side):
// the program's own file opened as itself.

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::open_own_file of the file at `path` (as the system takes it,
// Paths::wide), which the run names `name`.
std::unique_ptr<File> open_own_file(const std::wstring& path, std::string_view name, bool for_update, Place place);

}  // namespace zandrell::win32
