#pragma once
// An open file on Windows, for the Win32 platform (posix_file.h is the
// POSIX side).

#include <memory>

#include "platform/platform.h"

namespace zandrell::win32 {

// Takes over `handle` (a HANDLE from CreateFileW, opened for synchronous
// access) and closes it when destroyed. Reads and writes name their offset
// in each call, so the handle's own file position is never used.
std::unique_ptr<File> make_file(void* handle);

}  // namespace zandrell::win32
