#include "platform/posix_ring.h"

#if __has_include(<linux/io_uring.h>)
#include <fcntl.h>
#include <linux/io_uring.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

// Linux 6.3's, where the headers are older.
#ifndef IORING_FEAT_REG_REG_RING
#define IORING_FEAT_REG_REG_RING (1U << 13)
#endif
#ifndef IORING_REGISTER_USE_REGISTERED_RING
#define IORING_REGISTER_USE_REGISTERED_RING (1U << 31)
#endif

namespace zandrell::posix {
namespace {

// The kernel reads what the process wrote before the tail it publishes,
// and writes each result before the tail it moves; the heads answer.
unsigned load_acquire(const unsigned* at) { return __atomic_load_n(at, __ATOMIC_ACQUIRE); }
void store_release(unsigned* at, unsigned value) { __atomic_store_n(at, value, __ATOMIC_RELEASE); }

// The ring is named by its place among the calling thread's registered
// rings, not by a descriptor.
long enter(unsigned ring, unsigned to_submit, unsigned min_complete) {
  return ::syscall(__NR_io_uring_enter, ring, to_submit, min_complete,
                   IORING_ENTER_GETEVENTS | IORING_ENTER_REGISTERED_RING, nullptr, 0);
}

bool carries(int fd, std::initializer_list<int> ops) {
  constexpr unsigned asked = 256;
  alignas(io_uring_probe) unsigned char space[sizeof(io_uring_probe) + asked * sizeof(io_uring_probe_op)] = {};
  auto* probe = reinterpret_cast<io_uring_probe*>(space);
  if (::syscall(__NR_io_uring_register, fd, IORING_REGISTER_PROBE, probe, asked) != 0) return false;
  return std::all_of(ops.begin(), ops.end(), [&](int op) {
    return op <= probe->last_op && (probe->ops[op].flags & IO_URING_OP_SUPPORTED) != 0;
  });
}

}  // namespace

struct Ring::Mapped {
  int fd = -1;  // until the ring is registered
  unsigned registered = ~0u;
  void* rings = MAP_FAILED;  // the submission ring, and the results' where the kernel maps both at once
  std::size_t rings_size = 0;
  void* results = MAP_FAILED;  // the results' ring when it is apart
  std::size_t results_size = 0;
  io_uring_sqe* entries = nullptr;
  std::size_t entries_size = 0;
  unsigned *sq_head = nullptr, *sq_tail = nullptr, *sq_array = nullptr, sq_mask = 0, places = 0;
  unsigned *cq_head = nullptr, *cq_tail = nullptr, cq_mask = 0;
  io_uring_cqe* cqes = nullptr;
  unsigned queued = 0;  // entries written (the tail)
  unsigned taken = 0;   // results taken, those of calls never handed over among them
  std::vector<std::uint64_t> never_handed_over;
  std::size_t next_never_handed_over = 0;

  ~Mapped() {
    if (entries) ::munmap(entries, entries_size);
    if (results != MAP_FAILED) ::munmap(results, results_size);
    if (rings != MAP_FAILED) ::munmap(rings, rings_size);
    if (fd >= 0) ::close(fd);
    if (registered != ~0u) {
      io_uring_rsrc_update update{};
      update.offset = registered;
      (void)::syscall(__NR_io_uring_register, registered,
                      IORING_UNREGISTER_RING_FDS | IORING_REGISTER_USE_REGISTERED_RING, &update, 1);
    }
  }
  unsigned results_in() const { return load_acquire(cq_tail) - *cq_head; }
};

std::unique_ptr<Ring> Ring::open(unsigned places, unsigned workers) try {
  auto m = std::make_unique<Mapped>();
  io_uring_params params{};
  m->fd = static_cast<int>(::syscall(__NR_io_uring_setup, std::clamp(places, 2u, 128u), &params));
  if (m->fd < 0 || !carries(m->fd, {IORING_OP_FSYNC, IORING_OP_RENAMEAT, IORING_OP_UNLINKAT, IORING_OP_STATX}))
    return nullptr;
  // At most `workers` calls run at once, however many wait their turn
  // (a kernel before 5.15 cannot be told: its own bound then holds).
  unsigned most[2] = {std::clamp(workers, 1u, 64u), std::clamp(workers, 1u, 64u)};
  (void)::syscall(__NR_io_uring_register, m->fd, IORING_REGISTER_IOWQ_MAX_WORKERS, most, 2);
  m->rings_size = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  m->results_size = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  bool one_map = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
  if (one_map) m->rings_size = std::max(m->rings_size, m->results_size);
  m->rings = ::mmap(nullptr, m->rings_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m->fd, IORING_OFF_SQ_RING);
  if (m->rings == MAP_FAILED) return nullptr;
  if (!one_map) {
    m->results = ::mmap(nullptr, m->results_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m->fd,
                        IORING_OFF_CQ_RING);
    if (m->results == MAP_FAILED) return nullptr;
  }
  m->entries_size = params.sq_entries * sizeof(io_uring_sqe);
  void* entries = ::mmap(nullptr, m->entries_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m->fd,
                         IORING_OFF_SQES);
  if (entries == MAP_FAILED) return nullptr;
  m->entries = static_cast<io_uring_sqe*>(entries);
  auto* sq = static_cast<char*>(m->rings);
  auto* cq = static_cast<char*>(one_map ? m->rings : m->results);
  m->sq_head = reinterpret_cast<unsigned*>(sq + params.sq_off.head);
  m->sq_tail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
  m->sq_array = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
  m->sq_mask = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
  m->places = params.sq_entries;
  m->cq_head = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
  m->cq_tail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
  m->cq_mask = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
  m->cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
  m->queued = *m->sq_tail;
  // The ring takes no descriptor of the run's: it is registered with the
  // thread and its descriptor closed, so the run's count of the files it
  // may open (files_left_to_open) holds as without it. A kernel that
  // could not let go of a ring so registered (before 6.3) gives none.
  io_uring_rsrc_update update{};
  update.offset = ~0u;  // any free place
  update.data = static_cast<unsigned>(m->fd);
  if ((params.features & IORING_FEAT_REG_REG_RING) == 0 ||
      ::syscall(__NR_io_uring_register, m->fd, IORING_REGISTER_RING_FDS, &update, 1) != 1)
    return nullptr;
  m->registered = update.offset;
  ::close(m->fd);
  m->fd = -1;
  m->never_handed_over.reserve(m->places);
  return std::unique_ptr<Ring>(new Ring(std::move(m)));
} catch (const std::bad_alloc&) {
  return nullptr;
}

Ring::Ring(std::unique_ptr<Mapped> mapped) : m_(std::move(mapped)) {}
Ring::~Ring() = default;

// Each call gives one result, and the results' ring holds at least as
// many as the queue: it never overflows.
unsigned Ring::room() const { return failed_ ? 0 : m_->places - (m_->queued - m_->taken); }

void* Ring::next_entry() {
  unsigned index = m_->queued & m_->sq_mask;
  io_uring_sqe* entry = &m_->entries[index];
  std::memset(entry, 0, sizeof *entry);
  m_->sq_array[index] = index;
  ++m_->queued;
  return entry;
}

void Ring::flush(int fd, std::uint64_t tag) {
  auto* entry = static_cast<io_uring_sqe*>(next_entry());
  entry->opcode = IORING_OP_FSYNC;
  entry->fd = fd;
  entry->user_data = tag;
}

void Ring::rename_then_look(const char* from, const char* to, struct statx& seen, std::uint64_t rename_tag,
                            std::uint64_t look_tag) {
  auto* rename = static_cast<io_uring_sqe*>(next_entry());
  rename->opcode = IORING_OP_RENAMEAT;
  rename->fd = AT_FDCWD;
  rename->addr = reinterpret_cast<std::uintptr_t>(from);
  rename->len = static_cast<unsigned>(AT_FDCWD);
  rename->addr2 = reinterpret_cast<std::uintptr_t>(to);
  rename->rename_flags = RENAME_NOREPLACE;
  rename->flags = IOSQE_IO_LINK;
  rename->user_data = rename_tag;
  auto* look = static_cast<io_uring_sqe*>(next_entry());
  look->opcode = IORING_OP_STATX;
  look->fd = AT_FDCWD;
  look->addr = reinterpret_cast<std::uintptr_t>(to);
  look->len = STATX_BASIC_STATS;
  look->addr2 = reinterpret_cast<std::uintptr_t>(&seen);
  look->user_data = look_tag;
}

void Ring::unlink(const char* path, std::uint64_t tag) {
  auto* entry = static_cast<io_uring_sqe*>(next_entry());
  entry->opcode = IORING_OP_UNLINKAT;
  entry->fd = AT_FDCWD;
  entry->addr = reinterpret_cast<std::uintptr_t>(path);
  entry->user_data = tag;
}

// An interrupted call is made again. Short of requests (EAGAIN, EBUSY),
// it waits for a result that frees one. Any other failure ends the ring:
// the calls handed over are waited for (their paths and look buffers are
// the caller's until then), by the kernel's wait while it still answers,
// else by watching the results' ring, which the kernel's workers fill
// without it.
bool Ring::wait(unsigned at_least) {
  if (failed_) return false;
  Mapped& m = *m_;
  store_release(m.sq_tail, m.queued);
  at_least = std::clamp(at_least, 1u, std::max(m.queued - m.taken, 1u));
  for (;;) {
    unsigned to_hand_over = m.queued - load_acquire(m.sq_head);
    if (m.queued == m.taken) return true;
    if (m.results_in() >= at_least && to_hand_over == 0) return true;
    long done = enter(m.registered, to_hand_over, m.results_in() >= at_least ? 0 : at_least);
    if (done >= 0 || errno == EINTR) continue;
    if (errno == EAGAIN || errno == EBUSY) {
      if (m.results_in() > 0) return true;
      if (to_hand_over < m.queued - m.taken && (enter(m.registered, 0, 1) >= 0 || errno == EINTR)) continue;
    }
    break;
  }
  failed_ = true;
  unsigned handed_over = load_acquire(m.sq_head);
  for (unsigned i = handed_over; i != m.queued; ++i) m.never_handed_over.push_back(m.entries[i & m.sq_mask].user_data);
  while (handed_over - m.taken > m.results_in()) {
    if (enter(m.registered, 0, handed_over - m.taken) < 0 && errno != EINTR) {
      struct timespec pause{0, 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  return false;
}

bool Ring::next_result(std::uint64_t& tag, int& error) {
  Mapped& m = *m_;
  unsigned head = *m.cq_head;
  if (head != load_acquire(m.cq_tail)) {
    const io_uring_cqe& result = m.cqes[head & m.cq_mask];
    tag = result.user_data;
    error = result.res < 0 ? -result.res : 0;
    store_release(m.cq_head, head + 1);
    ++m.taken;
    return true;
  }
  if (m.next_never_handed_over < m.never_handed_over.size()) {
    tag = m.never_handed_over[m.next_never_handed_over++];
    error = ECANCELED;
    ++m.taken;
    return true;
  }
  return false;
}

}  // namespace zandrell::posix

#else  // no io_uring: every batch goes to the batch crew

namespace zandrell::posix {
struct Ring::Mapped {};
std::unique_ptr<Ring> Ring::open(unsigned, unsigned) { return nullptr; }
Ring::Ring(std::unique_ptr<Mapped> mapped) : m_(std::move(mapped)) {}
Ring::~Ring() = default;
unsigned Ring::room() const { return 0; }
void* Ring::next_entry() { return nullptr; }
void Ring::flush(int, std::uint64_t) {}
void Ring::rename_then_look(const char*, const char*, struct statx&, std::uint64_t, std::uint64_t) {}
void Ring::unlink(const char*, std::uint64_t) {}
bool Ring::wait(unsigned) { return false; }
bool Ring::next_result(std::uint64_t&, int&) { return false; }
}  // namespace zandrell::posix

#endif
