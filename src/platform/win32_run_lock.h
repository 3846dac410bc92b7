#pragma once
// The run lock on Windows, for the Win32 platform.

#include <memory>
#include <string>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::lock_run for the file at `path` (a wide path as the system
// takes it): one byte locked with LockFileEx on a handle of its own, far
// beyond any end the file will reach, so that a program reading or
// writing its bytes never meets the lock.
std::unique_ptr<RunLock> lock_run(const std::wstring& path, bool wait, Place place);

}  // namespace zandrell::win32
