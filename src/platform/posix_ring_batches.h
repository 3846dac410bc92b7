#pragma once
// Platform::flush_files and remove_files_as_read on POSIX systems, carried
// out through the kernel's queue of calls (posix_ring.h), up to
// `in_flight` files handed over at once, in place of the batch crew's
// threads (concurrent_calls.h). The outcomes are those of the calls one
// by one: only the calls are handed to the kernel in rounds.

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_paths.h"
#include "platform/posix_ring.h"

namespace zandrell::posix {

// Platform::flush_files of `files`: fsync(2) of every file and directory
// (each directory opened here, and only while its flush is under way), the
// failures as Failure of the file's or directory's place and path, a
// directory that cannot be flushed (EINVAL, ENOTSUP) taken as flushed; what
// the ring cannot carry once it has failed is flushed by `platform`, one
// file after another. False, with nothing done, when a file of the batch
// is not one this platform opened (descriptor_of): the caller then
// carries the batch out its own way. Throws as flush_files throws, or
// std::bad_alloc before any flush.
bool flush_through_ring(Ring& ring, std::span<FileToFlush> files, Platform& platform, const Paths& paths,
                        std::size_t in_flight);

// Where the ring left a delete to the per-file code.
enum class DeleteLeft {
  whole,            // not begun (or a stopped run's file): the delete from its start
  not_at_name,      // nothing at its name as written: looked for in other letter case and under private names
  at_private_name,  // renamed to its first private name: the look there decides
};
struct LeftDelete {
  std::size_t index;
  DeleteLeft left;
};

// The deletes of `files` (in `order`, indexes into them; empty for the
// batch's own) as posix::remove_at begins them: each file renamed to its
// first private name without replacing anything and looked at there, then
// unlinked when it is the file read and its owner may write it; `removed`
// set on each file so removed. Every other file is given back with the
// step it reached: the per-file code (posix_remove_as_read.h) decides it.
// Throws std::bad_alloc only before the ring has any call of the batch.
std::vector<LeftDelete> remove_through_ring(Ring& ring, std::span<FileToRemove> files,
                                            std::span<const std::size_t> order, const Paths& paths, uid_t user,
                                            std::size_t in_flight);

}  // namespace zandrell::posix
