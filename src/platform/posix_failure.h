#pragma once
// Where a POSIX error becomes a failure number: the same numbers the Win32
// build gives for the same kinds of failure, so that a batch file or a
// sysop reads one table whatever the system.

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zandrell::posix {

// `error` is a value of errno.
int failure_number(int error);

// The system's words for `error` ("Permission denied").
std::string reason_of_error(int error);

// Throws the failure for `error` at `place`, on `subject`: the file or
// directory as the run names it ("" when the step has none), with the
// system's words for `error`.
[[noreturn]] void fail(int error, Place place, std::string_view subject);

}  // namespace zandrell::posix
