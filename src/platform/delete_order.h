#pragma once
// The order in which a system platform starts the deletes of a batch
// (Platform::remove_files_as_read).

#include <cstddef>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace zandrell {

// The files of a delete batch as indexes into it, in the order of their
// identities as read (volume, then index in it), files of equal identity
// in the batch's order. On the usual file systems that is the order in
// which the files were made, and in which their metadata and blocks lie,
// whatever their names say. Empty when there is no memory for it.
std::vector<std::size_t> in_identity_order(std::span<const FileToRemove> files) noexcept;

}  // namespace zandrell
