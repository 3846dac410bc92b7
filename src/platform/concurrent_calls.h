#pragma once
// The batch calls of the system platforms (Platform::flush_files and
// remove_files_as_read), carried out on a few threads at once, the run's
// batch crew (batch_crew.h). A disk given many flushes or deletes together
// serves them sooner than the same calls one after another: a journalling file system shares one commit among the
// flushes that wait for it, and a solid-state disk works on a queue of
// requests in parallel.

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/batch_crew.h"
#include "platform/platform.h"

namespace zandrell {

// The threads a batch may use, from the text of the environment variable
// ZANDRELL_BATCH_THREADS (nullptr when it is not set), which only the
// benchmark and the tests set: a number from 1 (every call on the calling
// thread, one after another) to largest_batch_threads; the default for
// anything else.
std::size_t batch_threads_from(const char* setting);

// The threads a batch may use when each of its calls may keep one
// descriptor open while it runs and `descriptors_left` more may be opened:
// `threads`, but no more than one a descriptor, and at least the calling
// thread (whose call then meets "too many files open" as its own failure).
inline std::size_t threads_for_descriptors(std::size_t threads, std::size_t descriptors_left) {
  return std::clamp<std::size_t>(descriptors_left, 1, std::max<std::size_t>(threads, 1));
}

// Platform::flush_files and remove_files_as_read for a system platform
// whose batches use up to `threads` threads of `crew`; the deletes are
// `platform.remove_file_of_batch` of each file.
void flush_concurrently(BatchCrew& crew, Platform& platform, std::span<FileToFlush> files, std::size_t threads);
void remove_concurrently(BatchCrew& crew, Platform& platform, std::span<FileToRemove> files,
                         std::size_t threads) noexcept;

}  // namespace zandrell
