#pragma once
// Where a POSIX error becomes a failure number: the same numbers the Win32
// build gives for the same kinds of failure, so that a batch file or a
// sysop reads one table whatever the system.

#include "platform/failure.h"

namespace zandrell::posix {

// `error` is a value of errno.
int failure_number(int error);

// Throws the failure for `error` at `place`.
[[noreturn]] void fail(int error, Place place);

}  // namespace zandrell::posix
