#pragma once
// strace, for the tests that watch the real program's system calls.

#include <string>

namespace zandrell::testing {

// The path of strace on PATH; empty when it is not installed.
std::string find_strace();

// An environment entry for strace's -E: a program built with
// AddressSanitizer must not look for leaks under strace, where its leak
// check cannot run.
inline const std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";

}  // namespace zandrell::testing
