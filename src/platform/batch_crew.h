#pragma once
// The threads that carry out a system platform's batches (concurrent_calls.h),
// started once for the run and kept for every batch after: a run gives the
// disk a batch of flushes and then a batch of deletes, and a thread started
// anew for each costs more than the calls it carries out when the batch is
// small.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zandrell {

// The threads one batch uses at the most, the calling thread included:
// the size the benchmark found best (docs/performance.md), and the
// largest the measuring setting may ask for (concurrent_calls.h).
inline constexpr std::size_t default_batch_threads = 32;
inline constexpr std::size_t largest_batch_threads = 64;

class BatchCrew {
 public:
  BatchCrew() = default;
  // Every thread it started is told to stop and joined: none is left
  // running, and none is in a batch (run returns only when its batch is done).
  ~BatchCrew();
  BatchCrew(const BatchCrew&) = delete;
  BatchCrew& operator=(const BatchCrew&) = delete;

  // Runs job(0), job(1), ... job(count - 1), each once, on up to `threads`
  // threads (at most largest_batch_threads), the calling thread among them,
  // and returns when every one has returned. The jobs start in their order
  // and finish in any. Threads are started only when a batch needs more
  // than the crew has, and wait for the next batch after; the batch is
  // under way before the first of them starts, and each takes jobs as soon
  // as it runs. When the system will not start one, the threads there are
  // do the rest. One batch at a time, always from the same thread. `job`
  // must not throw.
  template <typename Job>
  void run(std::size_t count, std::size_t threads, const Job& job) noexcept {
    run_calls(count, threads, [](const void* j, std::size_t i) { (*static_cast<const Job*>(j))(i); }, &job);
  }

  // The threads started so far, the calling thread not counted.
  std::size_t started() const { return helpers_.size(); }

 private:
  using Call = void (*)(const void* job, std::size_t index);
  void run_calls(std::size_t count, std::size_t threads, Call call, const void* job) noexcept;
  // The jobs of the current batch not yet taken, until none is left.
  void take_jobs() noexcept;
  // What helper `index` does: the jobs of each batch that asks for it.
  void serve(std::size_t index) noexcept;

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable batch_begun_;
  std::condition_variable batch_done_;
  // The current batch, set by the calling thread under mutex_.
  std::uint64_t batch_number_ = 0;
  std::size_t helpers_asked_ = 0;  // the helpers with index below it take part
  std::size_t helpers_busy_ = 0;   // those of them not yet done
  bool stopping_ = false;
  Call call_ = nullptr;
  const void* job_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
};

}  // namespace zandrell
