#pragma once
// Whose an open file is on Windows (Platform::open_own_file): the owner
// the file system keeps for it, against the process's user.

#include <string_view>

#include "platform/failure.h"
#include "platform/win32_api.h"

namespace zandrell::win32 {

// True when `file` (opened with read access, which asks for its security
// too) belongs to the process's user, or to the owner the process gives
// the files it makes (an administrator's may be the Administrators
// group's); true as well where the file system keeps no owners (FAT). A
// look that fails throws at `place`, on `name`: it is never taken for
// the user's own.
bool is_processes_own(HANDLE file, std::string_view name, Place place);

}  // namespace zandrell::win32
