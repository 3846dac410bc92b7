// The POSIX platform's batches on Linux, through the kernel's queue of
// calls: real files flushed and deleted without a thread of the process's
// own, every delete's outcome as the per-file code gives it whichever
// step it takes, and the batch crew's threads where the queue is refused.

#if defined(__linux__)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_private_names.h"
#include "platform/posix_ring.h"
#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The process's own threads: the kernel's workers for its ring
// ("iou-wrk-...") not counted.
std::size_t own_threads() {
  std::size_t threads = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    threads += !name.starts_with("iou-");
  }
  return threads;
}

struct Carrier {
  const char* name;
  BatchCarrier carrier;
  bool starts_threads;
} const carriers[] = {{"ring", BatchCarrier::system_queue, false}, {"threads", BatchCarrier::threads_only, true}};

bool ring_there() { return posix::Ring::open(4, 2) != nullptr; }

TEST(RingBatches, RealFilesAreFlushedAndDeletedWithoutThreadsOfTheProcessUnlessTheRingIsRefused) {
  if (!ring_there()) GTEST_SKIP() << "the system gives no io_uring here";
  for (const Carrier& c : carriers) {
    testing::ScratchDirectory dir;
    dir.make_directory("Q");
    std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string(), c.carrier);
    const std::size_t before = own_threads();
    std::vector<std::unique_ptr<File>> open;
    std::vector<FileToFlush> flushes;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
      names.push_back(std::to_string(i) + ".MSG");
      open.push_back(platform->open_for_update("Q\\" + names.back(), Place::open_queue_file));
      open.back()->write_at(0, "line", Place::write_queue_file);
      flushes.push_back({open.back().get(), Place::flush_queue_file});
    }
    flushes.push_back({nullptr, Place::flush_queue_directory, false, "Q"});
    platform->flush_files(flushes);
    for (const FileToFlush& flush : flushes) EXPECT_TRUE(flush.flushed) << c.name;
    std::vector<FileFacts> as_read;
    for (const auto& file : open) as_read.push_back(file->facts(Place::read_message));
    open.clear();
    std::vector<FileToRemove> deletes;
    for (std::size_t i = 0; i < names.size(); ++i) deletes.push_back({"Q\\", names[i], &as_read[i]});
    platform->remove_files_as_read(deletes);
    for (const FileToRemove& file : deletes) EXPECT_EQ(file.outcome, RemoveOutcome::removed) << c.name;
    EXPECT_EQ(dir.names("Q"), Names{}) << c.name;
    EXPECT_EQ(own_threads() > before, c.starts_threads) << c.name;
  }
}

// Each file of one batch in a state of its own, on either carrier: the
// outcome, and what stays in the directory, are the same.
TEST(RingBatches, EveryDeleteEndsAsTheOneByOneDeleteWhicheverStepItTakes) {
  if (!ring_there()) GTEST_SKIP() << "the system gives no io_uring here";
  struct Case {
    const char* name;       // as the batch names it
    const char* on_disk;    // as it is made
    RemoveOutcome outcome;
  } const cases[] = {
      {"AS-READ.MSG", "AS-READ.MSG", RemoveOutcome::removed},
      {"CHANGED.MSG", "CHANGED.MSG", RemoveOutcome::changed},
      {"READONLY.MSG", "READONLY.MSG", RemoveOutcome::refused},
      {"GONE.MSG", "GONE.MSG", RemoveOutcome::not_found},
      {"CASE.MSG", "case.msg", RemoveOutcome::removed},
      {"TAKEN.MSG", "TAKEN.MSG", RemoveOutcome::removed},    // its first private name holds another file
      {"STOPPED.MSG", "STOPPED.MSG", RemoveOutcome::removed},  // a stopped run left it under that name
  };
  for (const Carrier& c : carriers) {
    testing::ScratchDirectory dir;
    dir.make_directory("N");
    std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string(), c.carrier);
    std::vector<FileFacts> as_read;
    for (const Case& f : cases) {
      dir.write(std::string("N/") + f.on_disk, f.name);
      as_read.push_back(platform->open_for_reading(std::string("N\\") + f.name, Place::read_message)
                            ->facts(Place::read_message));
    }
    std::vector<FileToRemove> deletes;
    for (std::size_t i = 0; i < std::size(cases); ++i) deletes.push_back({"N\\", cases[i].name, &as_read[i]});
    std::ofstream(dir.at("N/CHANGED.MSG"), std::ios::app) << "more";
    fs::permissions(dir.at("N/READONLY.MSG"), fs::perms::owner_write, fs::perm_options::remove);
    fs::remove(dir.at("N/GONE.MSG"));
    const std::string taken = posix::private_name("N/TAKEN.MSG", as_read[5].identity, 0);
    dir.write(taken, "another file");
    fs::rename(dir.at("N/STOPPED.MSG"), dir.at(posix::private_name("N/STOPPED.MSG", as_read[6].identity, 0)));
    deletes[6].left_by_a_stop = true;

    platform->remove_files_as_read(deletes);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(deletes[i].outcome, cases[i].outcome) << c.name << " " << cases[i].name;
      EXPECT_EQ(deletes[i].stands_at, "") << c.name << " " << cases[i].name;
    }
    EXPECT_EQ(dir.names("N"), (Names{"CHANGED.MSG", "READONLY.MSG", taken.substr(2)})) << c.name;
    EXPECT_EQ(dir.read(taken), "another file") << c.name;
    EXPECT_EQ(dir.read("N/CHANGED.MSG"), "CHANGED.MSGmore") << c.name;
  }
}

}  // namespace
}  // namespace zandrell

#endif
