#pragma once
// Whether the running user may write at a path, on Windows.

#include <string>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::write_access of `path` (wide; a directory without its trailing
// separator but a drive's root): its attributes (a read-only file is
// refused as every open for writing refuses it), then an open of what is
// there that asks for the access a write needs and creates nothing: a
// file's data, or a directory's right to add a file, against the process's
// token, the volume and the other programs' share modes.
WriteAccess write_access(const std::wstring& path);

}  // namespace zandrell::win32
