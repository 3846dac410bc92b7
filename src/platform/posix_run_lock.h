#pragma once
// The run lock on POSIX systems, for the POSIX platform.

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {

// Platform::lock_run for the log as `log` found it (Paths::look_up, a
// final link followed): an advisory lock (flock) on the directory that
// holds the log, which readers and writers of its files do not notice.
// Failures name the log as `path`, as the run names it.
LockAttempt lock_run(const Paths::Lookup& log, Place place, std::string_view path);

// Platform::lock_directory for the directory open at `fd` (read-only, as
// Paths::open_directory opens it), which the attempt owns from here on;
// -1 with `open_error` its errno when it could not be opened. The same
// flock as lock_run's: the two exclude each other. Failures name
// `directory`, as the settings give it.
LockAttempt lock_directory(int fd, int open_error, Place place, std::string_view directory);

}  // namespace zandrell::posix
