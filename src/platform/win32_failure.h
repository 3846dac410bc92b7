#pragma once
// Where a Windows error becomes a failure number: the same numbers the
// POSIX build gives for the same kinds of failure, so that a batch file or
// a sysop reads one table whatever the system.

#include "platform/failure.h"

namespace zandrell::win32 {

// `error` is a value of GetLastError.
int failure_number(unsigned long error);

// Throws the failure for `error` (by default the calling thread's last
// error) at `place`.
[[noreturn]] void fail(unsigned long error, Place place);
[[noreturn]] void fail_with_last_error(Place place);

}  // namespace zandrell::win32
