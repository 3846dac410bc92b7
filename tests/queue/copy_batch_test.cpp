#include "queue/copy_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_platform.h"

namespace zandrell::testing {
namespace {

// Four TIC sources (one of them a second file of an earlier name, from
// another directory), one missing, copied in one run with a progress line
// after each; `most_waiting` copies wait at the most.
struct CopyRun : ScratchPlatform {
  ActivityLog log{platform, "12-20-26 "};
  AttachTargetDirectory target{platform, "TICOUT\\"};
  std::optional<Failure> failure;
  std::size_t start = 0;  // the phase's first call

  explicit CopyRun(std::size_t most_waiting) {
    platform.set_files_left_to_open(most_waiting + 2);
    for (const char* name : {"A", "B", "C"}) dir.write(std::string("TICIN/") + name + ".TIC", std::string("tic ") + name);
    dir.write("TICIN2/a.tic", "second a");
    dir.write("TICOUT/B.TIC", "old b");
    dir.make_directory("TICOUT");
  }
  // The whole phase; a failure ends it and is kept.
  void run() {
    start = platform.call_count();
    CopyBatch copies(platform, log, target, platform.files_left_to_open());
    try {
      for (auto [name, source] : {std::pair{"A.TIC", "TICIN\\"}, {"B.TIC", "TICIN\\"}, {"GONE.TIC", "TICIN\\"},
                                  {"C.TIC", "TICIN\\"}, {"a.tic", "TICIN2\\"}}) {
        copies.copy(name, source);
        copies.report(std::string("progress ") + name);
      }
      copies.finish();
    } catch (const Failure& f) {
      failure = f;
    }
  }
  std::string outcome() const {
    return failure ? "Error " + std::to_string(failure->number()) + " at " + std::to_string(static_cast<int>(failure->place()))
                   : "done";
  }
};

TEST(CopyBatch, WaitingCopiesAreFlushedTogetherThenNamedInTurnWithTheirReportsInLine) {
  CopyRun batched(256), one_by_one(1);
  batched.run();
  one_by_one.run();
  ASSERT_EQ(batched.outcome(), "done");
  EXPECT_EQ(batched.platform.screen(), one_by_one.platform.screen());
  EXPECT_EQ(batched.dir.snapshot(), one_by_one.dir.snapshot());
  EXPECT_EQ(batched.dir.read("TICOUT/A.TIC"), "second a") << "the later copy of a name wins";
  EXPECT_EQ(batched.dir.read("TICOUT/B.TIC"), "tic B");
  EXPECT_EQ(batched.dir.names("TICOUT"), (std::vector<std::string>{"A.TIC", "B.TIC", "C.TIC"}));

  // A, B and C wait together; the second A waits alone, after them.
  const std::vector<std::string>& calls = batched.platform.calls();
  std::vector<std::string> flushes_and_renames;
  for (const std::string& call : calls)
    if (call.starts_with("flush_to_disk") || call.starts_with("rename_file") || call.starts_with("write_at TICOUT"))
      flushes_and_renames.push_back(call.substr(0, call.find(' ', call.find(' ') + 1)));
  EXPECT_EQ(flushes_and_renames,
            (std::vector<std::string>{"write_at TICOUT\\A.TIC.ZR$", "write_at TICOUT\\B.TIC.ZR$",
                                      "write_at TICOUT\\C.TIC.ZR$", "flush_to_disk TICOUT\\A.TIC.ZR$",
                                      "flush_to_disk TICOUT\\B.TIC.ZR$", "flush_to_disk TICOUT\\C.TIC.ZR$",
                                      "rename_file_to_new_name TICOUT\\A.TIC.ZR$", "rename_file TICOUT\\B.TIC.ZR$",
                                      "rename_file_to_new_name TICOUT\\C.TIC.ZR$", "write_at TICOUT\\a.tic.ZR$",
                                      "flush_to_disk TICOUT\\a.tic.ZR$", "rename_file TICOUT\\a.tic.ZR$"}));
}

TEST(CopyBatch, AtMostAsManyWaitAsTheRunMayKeepOpen) {
  CopyRun run(2);
  run.run();
  ASSERT_EQ(run.outcome(), "done");
  std::vector<std::string> kinds;
  for (const std::string& call : run.platform.calls())
    if (call.starts_with("flush_to_disk")) kinds.push_back("flush");
    else if (call.starts_with("rename_file")) kinds.push_back("rename");
  EXPECT_EQ(kinds, (std::vector<std::string>{"flush", "flush", "rename", "rename", "flush", "flush", "rename", "rename"}));
}

// Each call of the phase failed in turn, in a run whose copies wait
// together and in one whose copies are made whole one after another: the
// same failure, the same screen, log and files.
TEST(CopyBatch, AFailureAnywhereLeavesWhatCopyingEachWholeInTurnLeaves) {
  CopyRun dry(256);
  dry.run();
  std::map<std::string, int> seen;
  std::size_t points = 0;
  for (std::size_t c = dry.start; c < dry.platform.call_count(); ++c) {
    const std::string& call = dry.platform.calls()[c];
    int occurrence = ++seen[call];
    std::string results[2];
    for (std::size_t most : {std::size_t{256}, std::size_t{1}}) {
      CopyRun reference(most);
      reference.run();
      // Where the same call is made the same time in a run of this kind.
      std::size_t k = 0;
      int found = 0;
      while (reference.start + k < reference.platform.call_count() &&
             !(reference.platform.calls()[reference.start + k] == call && ++found == occurrence))
        ++k;
      ASSERT_LT(reference.start + k, reference.platform.call_count()) << call << " in a run of " << most;
      CopyRun run(most);
      run.platform.fail_call(k + 1, failure::disk_full);
      run.run();
      std::string& result = results[most == 1];
      result = run.outcome() + "\n" + run.platform.screen();
      for (const auto& [name, bytes] : run.dir.snapshot()) result += name + "=" + bytes + "\n";
    }
    ++points;
    EXPECT_EQ(results[0], results[1]) << "failing " << call << " #" << occurrence;
  }
  EXPECT_GT(points, 30u);
}

}  // namespace
}  // namespace zandrell::testing
