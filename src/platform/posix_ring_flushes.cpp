#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/posix_failure.h"
#include "platform/posix_file.h"
#include "platform/posix_ring_batches.h"

namespace zandrell::posix {

bool flush_through_ring(Ring& ring, std::span<FileToFlush> files, Platform& platform, const Paths& paths,
                        std::size_t in_flight) {
  std::vector<Descriptor> descriptors(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].file && (descriptors[i] = descriptor_of(*files[i].file)).fd < 0) return false;
  // Made before any flush starts: a lack of memory stops the batch whole.
  std::vector<std::exception_ptr> failures(files.size());
  std::vector<int> directories(files.size(), -1);
  auto failed = [&](std::size_t i, int error) {
    try {
      fail(error, files[i].place, files[i].file ? descriptors[i].path : files[i].directory);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  // A flush the ring could not carry, made here as the crew makes it.
  auto flush_here = [&](std::size_t i) {
    try {
      if (files[i].file) files[i].file->flush_to_disk(files[i].place);
      else platform.flush_directory(files[i].directory, files[i].place);
      files[i].flushed = true;
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  // Every file's writing under way before the first wait, as the crew's
  // batch has it (concurrent_calls.cpp).
  for (FileToFlush& flush : files) {
    flush.flushed = false;
    if (flush.file) flush.file->start_flush();
  }
  std::size_t next = 0, under_way = 0;
  while (next < files.size() || under_way > 0) {
    for (; next < files.size() && under_way < in_flight && ring.room() > 0; ++next) {
      int fd = descriptors[next].fd;
      if (!files[next].file && (fd = directories[next] = paths.open_directory(files[next].directory)) < 0) {
        failed(next, errno);
        continue;
      }
      ring.flush(fd, next);
      ++under_way;
    }
    if (under_way == 0) {
      if (ring.failed())
        for (; next < files.size(); ++next) flush_here(next);
      continue;
    }
    // Another flush is handed over as soon as one is done; the last ones
    // are waited for together.
    bool carried = ring.wait(next < files.size() ? 1 : static_cast<unsigned>(under_way));
    std::uint64_t tag = 0;
    int error = 0;
    while (ring.next_result(tag, error)) {
      --under_way;
      std::size_t i = static_cast<std::size_t>(tag);
      bool directory = directories[i] >= 0;
      if (directory) ::close(directories[i]);
      // Some file systems cannot flush a directory; their names are then
      // as durable as they will ever be.
      if (error == 0 || (directory && (error == EINVAL || error == ENOTSUP))) files[i].flushed = true;
      else if (error == ECANCELED) flush_here(i);
      else failed(i, error);
    }
    if (!carried)
      for (; next < files.size(); ++next) flush_here(next);
  }
  // The first failure in the batch's order is the one reported.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace zandrell::posix
