#pragma once
// Where a Windows error becomes a failure number: the same numbers the
// POSIX build gives for the same kinds of failure, so that a batch file or
// a sysop reads one table whatever the system.

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zandrell::win32 {

// `error` is a value of GetLastError.
int failure_number(unsigned long error);

// Words for `error`: those of the failure number it maps to
// (reason_of_number), the same on every Windows and in every language,
// or "Windows error " and its number for an error that maps to none.
std::string reason_of_error(unsigned long error);

// Throws the failure for `error` (by default the calling thread's last
// error) at `place`, on `subject`: the file or directory as the run names
// it ("" when the step has none), with the words for `error`.
[[noreturn]] void fail(unsigned long error, Place place, std::string_view subject);
[[noreturn]] void fail_with_last_error(Place place, std::string_view subject);

}  // namespace zandrell::win32
