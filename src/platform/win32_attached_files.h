#pragma once
// The calls the TIC copies make of the Win32 platform (Platform's "the
// attached files' copies"): a source opened as itself and a copy created
// new (posix_attached_files.h is the POSIX side).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell::win32 {

// Platform::open_attached_source of the file at `path` (as the system
// takes it, Paths::wide), which the run names `name`.
AttachedSource open_attached_source(const std::wstring& path, std::string_view name);

// Platform::create_exclusive. Windows has no permission bits: the new
// file takes the security its folder gives every new file.
std::unique_ptr<File> create_exclusive(const std::wstring& path, Place place, std::string_view name);

// Platform::permissions_of: 0666, or 0444 for a read-only file.
std::optional<std::uint32_t> permissions_of(const std::wstring& path, Place place, std::string_view name);

}  // namespace zandrell::win32
