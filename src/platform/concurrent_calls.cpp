#include "platform/concurrent_calls.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <vector>

namespace zandrell {

std::size_t batch_threads_from(const char* setting) {
  if (!setting) return default_batch_threads;
  std::size_t threads = 0;
  const char* end = setting + std::strlen(setting);
  auto [rest, error] = std::from_chars(setting, end, threads);
  if (error != std::errc() || rest != end || threads < 1 || threads > largest_batch_threads)
    return default_batch_threads;
  return threads;
}

void flush_concurrently(BatchCrew& crew, Platform& platform, std::span<FileToFlush> files, std::size_t threads) {
  // Made before any flush starts: a lack of memory stops the batch whole.
  std::vector<std::exception_ptr> failures(files.size());
  // Every file's writing under way before the first wait: the flushes
  // then wait for one commit of the file system's journal rather than
  // each start its own.
  for (FileToFlush& flush : files)
    if (flush.file) flush.file->start_flush();
  crew.run(files.size(), threads, [&](std::size_t i) {
    try {
      files[i].flushed = false;
      if (files[i].file) files[i].file->flush_to_disk(files[i].place);
      else platform.flush_directory(files[i].directory, files[i].place);
      files[i].flushed = true;
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  // Every flush has returned: the first failure in the batch's order is
  // the one reported, whichever thread met it first.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

void remove_concurrently(BatchCrew& crew, Platform& platform, std::span<FileToRemove> files,
                         std::size_t threads) noexcept {
  crew.run(files.size(), threads, [&](std::size_t i) {
    platform.remove_file_of_batch(files[i]);
  });
}

}  // namespace zandrell
