// The reference run cut off by a power cut at each of its file calls
// (TestPlatform's power-cut mode: only what was flushed stays, or also the
// first half of each write since), and at each call after a failed flush,
// write or cut, in every shape of node 5's queue file with the mailer's
// act at its point; then one rerun. Nothing is lost, no line is doubled
// or torn, and the rerun leaves no commit record.

#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/reference_tree.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

struct Cut {
  std::size_t at = 0;                   // the call the power goes at
  Unflushed unflushed = Unflushed::lost;
  std::optional<std::size_t> failed;    // a call failed before it
};

struct RunSeen {
  bool crashed = false;
  int beeps = 0;
  RunResult result = RunResult::work_done;
  std::string screen;
  std::vector<std::string> calls;
};

RunSeen run_on(const ScratchDirectory& dir, const QueueShape* shape, const std::optional<Cut>& cut) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  if (cut) platform.crash_as_power_cut(dir.path(), cut->unflushed);
  if (std::optional<MailerAct> act = shape ? mailer_act(dir, *shape) : std::nullopt)
    platform.before_call(act->call, 1, act->act);
  if (cut && cut->failed) platform.fail_call(*cut->failed, failure::device_io);
  if (cut) platform.crash_at_call(cut->at);
  RunSeen run;
  try {
    run.result = run_program(platform, {});
  } catch (const SimulatedCrash&) {
  }
  run.crashed = platform.crashed();
  run.beeps = platform.beeps();
  run.screen = platform.screen();
  run.calls = platform.calls();
  return run;
}

// The calls whose failure the sweep cuts the power after: the flushes,
// the writes and the cuts.
bool failed_before_a_cut(const std::string& call) {
  return call.starts_with("flush_to_disk ") || call.starts_with("flush_directory ") || call.starts_with("write_at ") ||
         call.starts_with("truncate ");
}

class PowerCutSweep : public ::testing::TestWithParam<QueueShape> {};

TEST_P(PowerCutSweep, EveryPointLosesNothingAndTheRerunQueuesOnce) {
  const QueueShape& shape = GetParam();
  std::vector<std::string> reference;
  {
    ScratchDirectory dir;
    lay_out_reference_tree(dir, shape);
    RunSeen run = run_on(dir, &shape, std::nullopt);
    ASSERT_EQ(run.result, RunResult::work_done) << run.screen;
    reference = run.calls;
  }
  std::vector<Cut> cuts;
  for (std::size_t k = 1; k <= reference.size(); ++k) {
    cuts.push_back({k, Unflushed::lost, std::nullopt});
    cuts.push_back({k, Unflushed::first_half_kept, std::nullopt});
  }
  // After a failed call the run goes another way: its calls are those of
  // a run with that failure alone.
  for (std::size_t f = 1; f <= reference.size(); ++f) {
    if (!failed_before_a_cut(reference[f - 1])) continue;
    ScratchDirectory dir;
    lay_out_reference_tree(dir, shape);
    auto real = make_system_platform({}, dir.path().string());
    TestPlatform platform(*real);
    if (std::optional<MailerAct> act = mailer_act(dir, shape)) platform.before_call(act->call, 1, act->act);
    platform.fail_call(f, failure::device_io);
    (void)run_program(platform, {});
    for (std::size_t k = f + 1; k <= platform.call_count(); ++k) {
      cuts.push_back({k, Unflushed::lost, f});
      cuts.push_back({k, Unflushed::first_half_kept, f});
    }
  }

  std::size_t lost_points = 0, doubled_points = 0, torn_points = 0;
  for (const Cut& cut : cuts) {
    ScratchDirectory dir;
    lay_out_reference_tree(dir, shape);
    RunSeen run = run_on(dir, &shape, cut);
    std::string point = "power cut at call " + std::to_string(cut.at) +
                        (cut.unflushed == Unflushed::first_half_kept ? " (half of each write kept)" : "") +
                        (cut.failed ? ", after call " + std::to_string(*cut.failed) + " (" + reference[*cut.failed - 1] +
                                          ") failed"
                                    : "");
    if (!run.crashed) continue;  // the run ended before that call
    point += ": " + run.calls.back();
    std::string lost = lost_attaches(dir, run.beeps > 0, shape);
    const std::set<std::string> present = messages_present(dir);
    RunSeen rerun = run_on(dir, nullptr, std::nullopt);
    EXPECT_EQ(rerun.screen.find("ERROR"), std::string::npos) << point << "\n" << rerun.screen;
    std::string not_done = job_not_done(dir, present, run.beeps > 0, shape);
    lost += lost_attaches(dir, run.beeps > 0, shape);
    int doubled = doubled_entries(dir);
    EXPECT_EQ(lost, "") << point << "\n" << run.screen << rerun.screen;
    EXPECT_EQ(not_done, "") << point << "\n" << run.screen << rerun.screen;
    EXPECT_EQ(doubled, 0) << point << "\n" << run.screen << rerun.screen;
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN")) << point << ": the rerun left a commit record";
    lost_points += !lost.empty();
    doubled_points += doubled > 0;
    torn_points += not_done.find("piece of a line") != std::string::npos;
  }
  std::cout << "power cut sweep, " << shape.name << ": " << cuts.size() << " points, " << doubled_points
            << " doubled, " << lost_points << " lost, " << torn_points << " torn\n";
}

INSTANTIATE_TEST_SUITE_P(QueueShapes, PowerCutSweep, ::testing::ValuesIn(queue_shapes()),
                         [](const auto& shape_info) { return test_name_of(shape_info.param); });

}  // namespace
}  // namespace zandrell::testing
