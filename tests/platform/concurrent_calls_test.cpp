// The system platforms' batches: how many threads they use, and that the
// calls of one batch really are under way together (the contract cases in
// platform_contract_test.cpp hold for every platform).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/concurrent_calls.h"
#include "platform/system_platform.h"
#include "support/flush_only_file.h"
#include "support/scratch_directory.h"

namespace zandrell {
namespace {

TEST(BatchThreads, TheSettingIsANumberFromOneToTheLargestOrTheDefault) {
  const struct {
    const char* setting;
    std::size_t threads;
  } cases[] = {{nullptr, default_batch_threads}, {"1", 1}, {"4", 4}, {"64", 64}, {"0", default_batch_threads},
               {"65", default_batch_threads}, {"", default_batch_threads}, {"8x", default_batch_threads},
               {"-2", default_batch_threads}, {" 8", default_batch_threads}};
  for (const auto& c : cases) EXPECT_EQ(batch_threads_from(c.setting), c.threads) << (c.setting ? c.setting : "unset");
}

// Jobs that count how many of them are under way at once. Each waits until
// `together` are (a few seconds at the most, so a batch that runs them one
// by one is slow but ends), and notes the order they started in.
struct Overlap {
  explicit Overlap(int together_) : together(together_) {}
  void job(int id) {
    std::unique_lock lock(mutex);
    started.push_back(id);
    most = std::max(most, ++running);
    changed.notify_all();
    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return running >= together || reached; }))
      ++timed_out;
    else
      reached = true;
    --running;
  }
  const int together;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> started;
  int running = 0, most = 0, timed_out = 0;
  bool reached = false;
};

TEST(BatchCrew, EveryJobRunsOnceOnNoMoreThreadsThanAllowed) {
  BatchCrew crew;
  for (std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{16}, std::size_t{8}}) {
    Overlap overlap(static_cast<int>(threads));
    crew.run(40, threads, [&](std::size_t i) { overlap.job(static_cast<int>(i)); });
    std::vector<int> sorted = overlap.started;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> each(40);
    for (int i = 0; i < 40; ++i) each[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(sorted, each) << threads;
    EXPECT_EQ(overlap.most, static_cast<int>(threads)) << threads;
    EXPECT_EQ(overlap.timed_out, 0) << threads;
  }
  int runs = 0;
  crew.run(0, 8, [&](std::size_t) { ++runs; });
  EXPECT_EQ(runs, 0);
}

// The threads of a batch are those of the batches before, as far as
// they go: a run's second batch starts none of its own.
TEST(BatchCrew, ALaterBatchUsesTheThreadsStartedBefore) {
  BatchCrew crew;
  std::mutex mutex;
  std::vector<std::thread::id> first, second;
  auto note_in = [&](std::vector<std::thread::id>& ids, int together) {
    return [&ids, &mutex, together, overlap = std::make_shared<Overlap>(together)](std::size_t i) {
      overlap->job(static_cast<int>(i));
      std::lock_guard lock(mutex);
      ids.push_back(std::this_thread::get_id());
    };
  };
  crew.run(8, 8, note_in(first, 8));
  EXPECT_EQ(crew.started(), 7u);
  crew.run(6, 6, note_in(second, 6));
  EXPECT_EQ(crew.started(), 7u);
  std::sort(first.begin(), first.end());
  first.erase(std::unique(first.begin(), first.end()), first.end());
  EXPECT_EQ(first.size(), 8u);
  for (std::thread::id id : second) EXPECT_TRUE(std::binary_search(first.begin(), first.end(), id));
  crew.run(12, 12, note_in(second, 12));
  EXPECT_EQ(crew.started(), 11u);
}

TEST(BatchCrew, OneThreadIsTheCallingThreadInTheBatchsOrder) {
  BatchCrew crew;
  crew.run(4, 4, [](std::size_t) {});
  std::vector<std::size_t> order;
  std::vector<std::thread::id> threads;
  crew.run(5, 1, [&](std::size_t i) {
    order.push_back(i);
    threads.push_back(std::this_thread::get_id());
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(5, std::this_thread::get_id()));
}

// A file whose flush is one of an Overlap's jobs.
class OverlapFile final : public testing::FlushOnlyFile {
 public:
  OverlapFile(Overlap& overlap, int id) : overlap_(overlap), id_(id) {}
  void flush_to_disk(Place) override { overlap_.job(id_); }

 private:
  Overlap& overlap_;
  int id_;
};

// More than the threads a batch may use by default.
constexpr int flushes_in_batch = 2 * static_cast<int>(default_batch_threads);

// The flushes of a batch of the system platform made under the setting
// the environment gives, as jobs of `overlap`.
void flush_under(const char* setting, Overlap& overlap) {
  if (setting) ::setenv("ZANDRELL_BATCH_THREADS", setting, 1);
  testing::ScratchDirectory dir;
  std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string());
  ::unsetenv("ZANDRELL_BATCH_THREADS");
  std::vector<std::unique_ptr<OverlapFile>> open;
  std::vector<FileToFlush> batch;
  for (int i = 0; i < flushes_in_batch; ++i) {
    open.push_back(std::make_unique<OverlapFile>(overlap, i));
    batch.push_back({open.back().get(), Place::flush_queue_file});
  }
  platform->flush_files(batch);
}

TEST(SystemPlatformBatch, FlushesRunTogetherUpToTheDefaultNumberOfThreads) {
  Overlap overlap(static_cast<int>(default_batch_threads));
  flush_under(nullptr, overlap);
  EXPECT_EQ(overlap.most, static_cast<int>(default_batch_threads));
  EXPECT_EQ(overlap.timed_out, 0);
  EXPECT_EQ(overlap.started.size(), static_cast<std::size_t>(flushes_in_batch));
}

TEST(SystemPlatformBatch, OneThreadFlushesOneFileAfterAnotherInTheBatchsOrder) {
  Overlap overlap(1);
  flush_under("1", overlap);
  EXPECT_EQ(overlap.most, 1);
  std::vector<int> each(static_cast<std::size_t>(flushes_in_batch));
  for (int i = 0; i < flushes_in_batch; ++i) each[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(overlap.started, each);
}

}  // namespace
}  // namespace zandrell
