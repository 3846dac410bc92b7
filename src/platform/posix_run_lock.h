#pragma once
// The run lock on POSIX systems, for the POSIX platform.

#include <memory>
#include <string>

#include "platform/platform.h"

namespace zandrell::posix {

// Platform::lock_run for the file at `native` (a path as the system takes
// it): an advisory lock (flock) on a descriptor of its own, which readers
// and writers of the file do not notice.
std::unique_ptr<RunLock> lock_run(const std::string& native, bool wait, Place place);

}  // namespace zandrell::posix
