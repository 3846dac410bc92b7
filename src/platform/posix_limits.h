#pragma once
// The process's limits on POSIX systems, for the POSIX platform.

#include <cstddef>

namespace zandrell::posix {

// How many more files the process may have open at once: the soft limit
// on descriptors less the descriptors open now (at least 0).
std::size_t files_left_to_open();

}  // namespace zandrell::posix
