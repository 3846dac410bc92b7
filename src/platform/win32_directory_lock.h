#pragma once
// The lock of a directory on Windows, for the Win32 platform: the part of
// the run lock that keeps out runs of other configurations that share the
// directory.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::lock_directory for the directory at `directory` (its own path,
// as Paths::directory gives it): a named mutex in the Global\ namespace
// whose name is the directory's volume serial number and file index, so
// that every text leading to the directory, in any session of this
// machine, names the same mutex. The mutex is the calling thread's while
// held (a second ask on that thread is held again, as Windows mutexes
// count); the system lets go of it when the thread or the process ends.
// Failures name `name`, as the run names the directory.
LockAttempt lock_directory(const std::wstring& directory, Place place, std::string_view name);

}  // namespace zandrell::win32
