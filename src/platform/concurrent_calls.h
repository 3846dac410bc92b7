#pragma once
// The batch calls of the system platforms (Platform::flush_files and
// remove_files_as_read), carried out on a few threads at once. A disk given many
// flushes or deletes together serves them sooner than the same calls one
// after another: a journalling file system shares one commit among the
// flushes that wait for it, and a solid-state disk works on a queue of
// requests in parallel.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <string_view>
#include <thread>

#include "platform/platform.h"

namespace zandrell {

// The threads one batch uses at the most, the calling thread included:
// the size the benchmark found best (docs/performance.md), and the
// largest the measuring setting below may ask for.
inline constexpr std::size_t default_batch_threads = 32;
inline constexpr std::size_t largest_batch_threads = 64;

// The threads a batch may use, from the text of the environment variable
// ZANDRELL_BATCH_THREADS (nullptr when it is not set), which only the
// benchmark and the tests set: a number from 1 (every call on the calling
// thread, one after another) to largest_batch_threads; the default for
// anything else.
std::size_t batch_threads_from(const char* setting);

// Runs job(0), job(1), ... job(count - 1), each once, on up to `threads`
// threads, the calling thread among them, and returns when every one has
// returned: no thread it started is left running. The jobs start in their
// order and finish in any. When the system will not start a thread, the
// threads already running do the rest. `job` must not throw.
template <typename Job>
void run_concurrently(std::size_t count, std::size_t threads, const Job& job) noexcept {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  std::size_t in_all = std::min({count, std::max<std::size_t>(threads, 1), largest_batch_threads});
  std::size_t helpers = in_all == 0 ? 0 : in_all - 1;
  {
    // Joined when they go out of scope, whatever happens.
    std::array<std::jthread, largest_batch_threads - 1> started;
    for (std::size_t t = 0; t < helpers; ++t) {
      try {
        started[t] = std::jthread(work);
      } catch (...) {
        break;
      }
    }
    work();
  }
}

// The threads a batch may use when each of its calls may keep one
// descriptor open while it runs and `descriptors_left` more may be opened:
// `threads`, but no more than one a descriptor, and at least the calling
// thread (whose call then meets "too many files open" as its own failure).
inline std::size_t threads_for_descriptors(std::size_t threads, std::size_t descriptors_left) {
  return std::clamp<std::size_t>(descriptors_left, 1, std::max<std::size_t>(threads, 1));
}

// Platform::flush_files and remove_files_as_read for a system platform
// whose batches use up to `threads` threads; the deletes are
// `platform.remove_file_of_batch` of each file.
void flush_concurrently(std::span<FileToFlush> files, std::size_t threads);
void remove_concurrently(Platform& platform, std::span<FileToRemove> files, std::size_t threads) noexcept;

}  // namespace zandrell
