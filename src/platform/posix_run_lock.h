#pragma once
// The run lock on POSIX systems, for the POSIX platform.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::posix {

// Platform::lock_run for the log at `native` (a path as the system takes
// it): an advisory lock (flock) on the directory that holds the log, which
// readers and writers of its files do not notice. Failures name the log
// as `path`, as the run names it.
LockAttempt lock_run(const std::string& native, Place place, std::string_view path);

}  // namespace zandrell::posix
