#pragma once
// The run lock and directory access on Windows, for the Win32 platform.

#include <memory>
#include <string>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::lock_run for the file at `path` (a wide path as the system
// takes it): one byte locked with LockFileEx on a handle of its own, far
// beyond any end the file will reach, so that a program reading or
// writing its bytes never meets the lock.
std::unique_ptr<RunLock> lock_run(const std::wstring& path, bool wait, Place place);

// Platform::directory_access for the directory at `path` (wide, no
// trailing separator except on a drive's root). What Windows answers
// cheaply: whether the directory is there and can be listed, and whether
// its volume is read-only. Whether its security allows writing is not
// asked (that takes the directory's security descriptor and an access
// check against the process's token); a delete refused there is handled
// where it happens.
DirectoryAccess directory_access(const std::wstring& path);

}  // namespace zandrell::win32
