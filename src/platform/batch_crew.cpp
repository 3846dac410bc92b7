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
  std::size_t waiting = std::min(helpers, helpers_.size());
  {
    std::lock_guard lock(mutex_);
    call_ = call;
    job_ = job;
    count_ = count;
    next_.store(0);
    helpers_asked_ = helpers_busy_ = helpers;
    ++batch_number_;
  }
  if (waiting > 0) batch_begun_.notify_all();
  // The batch is set before any new helper starts, and no lock is held
  // while one starts: each takes jobs as soon as it runs, and the helpers
  // started before it are at work meanwhile.
  while (helpers_.size() < helpers) {
    try {
      helpers_.emplace_back([this, index = helpers_.size()] { serve(index); });
    } catch (...) {
      // The threads there are do the rest; the helpers never started are
      // not waited for.
      std::lock_guard lock(mutex_);
      helpers_busy_ -= helpers - helpers_.size();
      helpers_asked_ = helpers_.size();
      break;
    }
  }
  take_jobs();
  std::unique_lock lock(mutex_);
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
