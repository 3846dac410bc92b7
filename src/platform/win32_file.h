#pragma once
// An open file on Windows, for the Win32 platform (posix_file.h is the
// POSIX side).

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::win32 {

// Takes over `handle` (a HANDLE from CreateFileW, opened for synchronous
// access) and closes it when destroyed. Reads and writes name their offset
// in each call, so the handle's own file position is never used. `path`
// is the file as the run named it, which its failures name.
std::unique_ptr<File> make_file(void* handle, std::string_view path);

// What a BY_HANDLE_FILE_INFORMATION tells as FileFacts (File::facts of the
// file). Files have no owner that matters to a delete here.
FileFacts facts_of(const void* by_handle_information);

}  // namespace zandrell::win32
