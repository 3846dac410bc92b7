#pragma once
// The calls the TIC copies make of the POSIX platform (Platform's "the
// attached files' copies"): a source opened as itself and a copy created
// new (win32_attached_files.h is the Windows side).

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {

// Platform::open_attached_source, with paths found by `paths`, for the
// program running as `user`.
AttachedSource open_attached_source(const Paths& paths, std::string_view path, uid_t user);

// Platform::create_exclusive.
std::unique_ptr<File> create_exclusive(const Paths& paths, std::string_view path, std::uint32_t permissions,
                                       uid_t user, Place place);

// Platform::permissions_of.
std::optional<std::uint32_t> permissions_of(const Paths& paths, std::string_view path, Place place);

}  // namespace zandrell::posix
