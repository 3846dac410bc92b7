#pragma once
// The process's limits on Windows, for the Win32 platform.

#include <cstddef>

namespace zandrell::win32 {

// How many more files the process may have open at once.
std::size_t files_left_to_open();

}  // namespace zandrell::win32
