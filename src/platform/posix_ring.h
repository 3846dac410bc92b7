#pragma once
// The kernel's queue of calls (io_uring, Linux), through which the POSIX
// platform's batches (posix_ring_batches.h) give the system many blocking
// calls at once: the kernel's own workers carry them out side by side,
// and the process makes one call to hand over a round and wait for it,
// where the batch crew's threads (batch_crew.h) cost some twenty calls
// each to start, wake and stop. Set up once, closed by the destructor.
// It holds no descriptor while it lives: it is registered with the thread
// that opened it, and only that thread may use it.

#include <cstdint>
#include <memory>

struct statx;

namespace zandrell::posix {

class Ring {
 public:
  // A ring with `places` for calls handed over and not yet taken back (at
  // most 128), of which the kernel runs up to `workers` at once (at most
  // 64); nullptr when the system gives none: not Linux, io_uring not there
  // (ENOSYS) or refused (EPERM: a seccomp filter, kernel.io_uring_disabled),
  // no descriptor left for a moment (EMFILE), no memory, a kernel before
  // 6.3 (which cannot let go of the ring's descriptor), or a call below it
  // cannot carry.
  static std::unique_ptr<Ring> open(unsigned places, unsigned workers);
  ~Ring();
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // The calls, queued until wait() hands them over, each with a tag its
  // result comes back under. Each takes one place of `room()`; a path
  // must stay as it is until its result is back.
  unsigned room() const;
  void flush(int fd, std::uint64_t tag);  // fsync(2)
  // renameat2(from, to, RENAME_NOREPLACE), then, only when it succeeded,
  // a look at `to` (stat(2): a final symbolic link followed) into `seen`,
  // which must stay until its result is back: two places, two results.
  void rename_then_look(const char* from, const char* to, struct statx& seen, std::uint64_t rename_tag,
                        std::uint64_t look_tag);
  void unlink(const char* path, std::uint64_t tag);

  // Hands over every call queued and waits until at least `at_least`
  // results are in, or all of those under way if fewer (at least one).
  // False once the ring has failed:
  // it has then waited for every call it had handed over, and every call
  // it had not comes back with ECANCELED; it carries nothing after.
  bool wait(unsigned at_least = 1);
  // The next result in: its tag and 0 or the errno of the call (ECANCELED
  // for a look after a rename that failed, or a call never handed over).
  bool next_result(std::uint64_t& tag, int& error);
  bool failed() const { return failed_; }

 private:
  struct Mapped;
  explicit Ring(std::unique_ptr<Mapped> mapped);
  // The next place in the queue, blank, to fill in.
  void* next_entry();
  std::unique_ptr<Mapped> m_;
  bool failed_ = false;
};

}  // namespace zandrell::posix
