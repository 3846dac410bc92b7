#pragma once
// What the running user may do in a directory, on Windows.

#include <string>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::directory_access for the directory at `path` (wide, no
// trailing separator except on a drive's root). What Windows answers
// cheaply: whether the directory is there and can be listed, and whether
// its volume is read-only. Whether its security allows writing is not
// asked (that takes the directory's security descriptor and an access
// check against the process's token); a delete refused there is handled
// where it happens.
DirectoryAccess directory_access(const std::wstring& path);

}  // namespace zandrell::win32
