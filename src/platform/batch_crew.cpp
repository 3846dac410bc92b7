#include "platform/batch_crew.h"

namespace zandrell {

BatchCrew::~BatchCrew() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  batch_begun_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void BatchCrew::take_jobs() noexcept {
  for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) call_(job_, i);
}

void BatchCrew::run_calls(std::size_t count, std::size_t threads, Call call, const void* job) noexcept {
  std::size_t in_all = std::min({count, std::max<std::size_t>(threads, 1), largest_batch_threads});
  std::size_t helpers = in_all == 0 ? 0 : in_all - 1;
  std::unique_lock lock(mutex_);
  // Started under the lock: a new helper waits for it, then for a batch
  // whose number it has not seen.
  while (helpers_.size() < helpers) {
    try {
      helpers_.emplace_back([this, index = helpers_.size()] { serve(index); });
    } catch (...) {
      break;  // the threads there are do the rest
    }
  }
  call_ = call;
  job_ = job;
  count_ = count;
  next_.store(0);
  helpers_asked_ = helpers_busy_ = std::min(helpers, helpers_.size());
  ++batch_number_;
  lock.unlock();
  if (helpers_asked_ > 0) batch_begun_.notify_all();
  take_jobs();
  lock.lock();
  batch_done_.wait(lock, [this] { return helpers_busy_ == 0; });
}

// A helper is counted busy from the batch's start: the batch does not end
// before each helper it asked for has looked for jobs, so that no helper
// takes a job of a batch that has ended.
void BatchCrew::serve(std::size_t index) noexcept {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    batch_begun_.wait(lock, [&] { return stopping_ || batch_number_ != seen; });
    if (stopping_) return;
    seen = batch_number_;
    if (index >= helpers_asked_) continue;
    lock.unlock();
    take_jobs();
    lock.lock();
    if (--helpers_busy_ == 0) batch_done_.notify_one();
  }
}

}  // namespace zandrell
