#pragma once
// The run lock on Windows, for the Win32 platform.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::lock_run for the log at `path` (a wide path as the system
// takes it): one byte locked with LockFileEx on a handle of its own, far
// beyond any end the file will reach, so that a program reading or
// writing its bytes never meets the lock. The handle shares reading and
// writing but not deleting: while a run holds the lock, the log cannot be
// renamed, removed or replaced by a Windows program. Failures name the
// log as `name`, as the run names it.
LockAttempt lock_run(const std::wstring& path, Place place, std::string_view name);

}  // namespace zandrell::win32
