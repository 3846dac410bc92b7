#pragma once
// Windows file attributes on files the tests make, as a Windows program
// under Wine sees them. Wine keeps the attributes a POSIX file system has
// no place for (hidden, system) in the file's extended attribute
// "user.DOSATTRIB"; read-only it reads from the write permission bits, so
// that one is set with chmod as for the POSIX programs.

#include <filesystem>

namespace zandrell::testing {

inline constexpr unsigned windows_hidden = 0x2, windows_system = 0x4;

// Gives the file at `path` the attributes (windows_hidden, windows_system or
// both). False when its file system cannot keep extended attributes.
// A POSIX program does not see them.
bool set_windows_attributes(const std::filesystem::path& path, unsigned attributes);

}  // namespace zandrell::testing
