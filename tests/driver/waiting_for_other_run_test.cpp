// A run started while another holds the run lock: it says so on the screen
// and in the log, reads nothing while it waits, and gives up after ten
// minutes on the steady clock. A file system without locks runs unlocked,
// and says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "driver/main_sequence.h"
#include "support/scratch_platform.h"

namespace zandrell {
namespace {

using testing::ScratchPlatform;

const std::string banner = "<CLS>06-30-93 22:05:17 Zandrell v1.04, 21 Jun 93, by the Zandrell project\n";
const std::string waiting = "Waiting for the other run in this directory to end";
const std::string no_configuration = "ZANDRELL.CFG was not found, please run ZRSETUP.EXE\n";
constexpr std::int64_t ten_minutes = 10 * 60 * 1000;
const std::string gave_up = "Could not take the run lock of this directory: another run of zandrell held it for 10 "
                            "minutes. See whether that run hangs; this run took nothing.";

struct WaitingRun : ScratchPlatform {
  WaitingRun() { platform.set_now({1993, 6, 30, 22, 5, 17, 0}); }
};

TEST(WaitingForOtherRun, WaitsUpToTenMinutesThenEndsWithFailure60) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> held_for;  // nullopt: the other run never ends
    RunResult result;
    std::string screen_after_waiting;
  };
  const Case cases[] = {
      {"other run ends at once", 1, RunResult::no_configuration, no_configuration},
      {"other run ends just at ten minutes", ten_minutes, RunResult::no_configuration, no_configuration},
      {"other run ends a moment after ten minutes", ten_minutes + 1, RunResult::failure,
       "Error 60 at pgm-ctr: 112\n" + gave_up + "\n"},
      {"other run never ends", std::nullopt, RunResult::failure, "Error 60 at pgm-ctr: 112\n" + gave_up + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitingRun run;
    const std::string earlier = "06-29-93 10:00:00 No Messages in Netmail\r\n";
    run.dir.write("ZANDRELL.LOG", earlier);
    run.platform.hold_run_lock_elsewhere(c.held_for);
    const std::int64_t start = run.platform.steady_milliseconds();
    EXPECT_EQ(run_program(run.platform, {}), c.result);
    EXPECT_EQ(run.platform.screen(), banner + waiting + "\n" + c.screen_after_waiting);
    // The waiting line is in the log, stamped, after the other run's lines;
    // a run that gives up says why after it.
    EXPECT_EQ(run.dir.read("ZANDRELL.LOG"),
              earlier + "06-30-93 22:05:17 " + waiting + "\r\n" +
                  (c.result == RunResult::failure ? "06-30-93 22:05:17 ERROR.  Error 60 at pgm-ctr: 112. " + gave_up + "\r\n"
                                                  : ""));
    // The wait is bounded by ten minutes on the steady clock.
    EXPECT_LE(run.platform.steady_milliseconds() - start, ten_minutes);
    if (c.result == RunResult::failure) {
      EXPECT_EQ(run.platform.steady_milliseconds() - start, ten_minutes);
    }

    // While it waits, the run only writes its line and asks for the lock.
    const auto& calls = run.platform.calls();
    auto last_try = std::find(calls.rbegin(), calls.rend(), "lock_run ZANDRELL.LOG").base();
    auto first_try = std::find(calls.begin(), calls.end(), "lock_run ZANDRELL.LOG");
    auto log_write = std::find(calls.begin(), calls.end(), "write_at ZANDRELL.LOG");
    ASSERT_LT(log_write, last_try);
    EXPECT_TRUE(std::all_of(first_try + 1, log_write, [](const std::string& call) {
      return call.ends_with(" ZANDRELL.LOG");
    }));
    EXPECT_TRUE(std::all_of(log_write + 1, last_try, [](const std::string& call) {
      return call == "lock_run ZANDRELL.LOG";
    }));
    EXPECT_GE(last_try - log_write, 2) << "asked again after the first try";
    if (c.result == RunResult::failure) {
      EXPECT_TRUE(std::all_of(last_try, calls.end(), [](const std::string& call) {
        return call.ends_with(" ZANDRELL.LOG") && call != "lock_run ZANDRELL.LOG";
      })) << "nothing after giving up but the log's line";
    }
  }
}

TEST(WaitingForOtherRun, FileSystemWithoutLocksRunsUnlockedAndSaysSo) {
  WaitingRun run;
  run.platform.set_no_run_locks();
  EXPECT_EQ(run_program(run.platform, {}), RunResult::no_configuration);
  const std::string line = "06-30-93 22:05:17 This file system has no locks: running unlocked";
  EXPECT_EQ(run.platform.screen(), banner + line + "\n" + no_configuration);
  EXPECT_EQ(run.dir.read("ZANDRELL.LOG"), line + "\r\n");
  const auto& calls = run.platform.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "lock_run ZANDRELL.LOG"), 1) << "no waiting";
}

}  // namespace
}  // namespace zandrell
