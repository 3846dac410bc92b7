#include "platform/win32_limits.h"

namespace zandrell::win32 {

// Handles are bounded by memory alone (millions of them), far beyond what
// a run keeps open: no need to ask the system.
std::size_t files_left_to_open() { return 8192; }

}  // namespace zandrell::win32
