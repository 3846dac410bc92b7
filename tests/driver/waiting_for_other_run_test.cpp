// A run started while another holds the run lock: it says so on the screen
// and in the log, reads nothing while it waits, and gives up after ten
// minutes on the steady clock. A file system without locks runs unlocked,
// and says so. The netmail and queue directories are locked too, once the
// settings are read, within the same ten minutes, in the order of their
// identities.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_platform.h"

namespace zandrell {
namespace {

using testing::ConfigurationBuilder;
using testing::ScratchDirectory;
using testing::ScratchPlatform;
using testing::TestPlatform;

const std::string banner = "<CLS>06-30-93 22:05:17 Zandrell v1.04, 21 Jun 93, by the Zandrell project\n";
const std::string waiting = "Waiting for the other run in this directory to end";
const std::string no_configuration = "ZANDRELL.CFG was not found, please run ZRSETUP.EXE\n";
constexpr std::int64_t ten_minutes = 10 * 60 * 1000;
const std::string gave_up = "Could not take the run lock: another run of zandrell held this directory for 10 "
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
    auto log_write = std::find(calls.begin(), calls.end(), "append_at_end ZANDRELL.LOG");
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


// The position of the first call that starts with `start`; calls.size()
// when there is none.
std::size_t first_call(const std::vector<std::string>& calls, std::string_view start) {
  return static_cast<std::size_t>(
      std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(start); }) -
      calls.begin());
}

// A run whose netmail or queue directory another run holds waits for it
// after reading the settings and before the recovery and the netmail
// listing, naming the directory as its setting does; the ten minutes are
// counted from the run's first wait, the current directory's included. A
// directory named twice is waited for once.
TEST(WaitingForOtherRun, SharedDirectoriesAreWaitedForWithinTheSameTenMinutes) {
  constexpr std::int64_t minute = 60 * 1000;
  struct Case {
    std::string name;
    std::string queue_dir;
    std::optional<std::int64_t> current_held;  // nullopt: not held
    std::string held;                          // the directory held elsewhere
    std::optional<std::int64_t> held_for;      // from the start; nullopt: for ever
    RunResult result;
  };
  const Case cases[] = {
      {"netmail held a moment", "QUEUE\\", std::nullopt, "NETMAIL\\", 1, RunResult::no_messages},
      {"queue held a moment", "QUEUE\\", std::nullopt, "QUEUE\\", 1, RunResult::no_messages},
      {"the same directory named twice", "NETMAIL\\", std::nullopt, "NETMAIL\\", 1, RunResult::no_messages},
      {"current 4 minutes, then netmail until 9", "QUEUE\\", 4 * minute, "NETMAIL\\", 9 * minute,
       RunResult::no_messages},
      {"current 4 minutes, then netmail until 11", "QUEUE\\", 4 * minute, "NETMAIL\\", 11 * minute,
       RunResult::failure},
      {"netmail never let go", "QUEUE\\", std::nullopt, "NETMAIL\\", std::nullopt, RunResult::failure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitingRun run;
    ConfigurationBuilder configuration;
    configuration.queue_dir = c.queue_dir;
    run.dir.write("ZANDRELL.CFG", configuration.text());
    run.dir.make_directory("NETMAIL");
    run.dir.make_directory("QUEUE");
    const std::int64_t start = run.platform.steady_milliseconds();
    if (c.current_held) run.platform.hold_run_lock_elsewhere(*c.current_held);
    run.platform.hold_directory_lock_elsewhere(c.held, c.held_for);
    EXPECT_EQ(run_program(run.platform, {}), c.result);

    const std::string stamp = "06-30-93 22:05:17 ";
    std::string expected_log = c.current_held ? stamp + waiting + "\r\n" : "";
    expected_log += stamp + "Waiting for the other run in " + c.held + " to end\r\n";
    const std::string gave_up_on_it = "Could not take the run lock: another run of zandrell held the directory " +
                                      c.held + " for 10 minutes. See whether that run hangs; this run took nothing.";
    expected_log += c.result == RunResult::failure ? stamp + "ERROR.  Error 60 at pgm-ctr: 112. " + gave_up_on_it + "\r\n"
                                                   : stamp + "No Messages in Netmail\r\n";
    EXPECT_EQ(run.dir.read("ZANDRELL.LOG"), expected_log);
    if (c.result == RunResult::failure) {
      EXPECT_TRUE(run.platform.screen().ends_with("\nError 60 at pgm-ctr: 112\n" + gave_up_on_it + "\n"))
          << run.platform.screen();
      EXPECT_EQ(run.platform.steady_milliseconds() - start, ten_minutes);
    }
    const auto& calls = run.platform.calls();
    const std::size_t waited = calls.size() - 1 - static_cast<std::size_t>(
        std::find(calls.rbegin(), calls.rend(), "lock_directory " + c.held) - calls.rbegin());
    EXPECT_LT(first_call(calls, "open_for_reading ZANDRELL.CFG"), first_call(calls, "lock_directory "));
    EXPECT_LT(waited, first_call(calls, "list_files NETMAIL"));
    EXPECT_LT(waited, first_call(calls, "open_for_reading ZANDRELL.TX"));
  }
}

// Every wait is for a directory above each one the run holds meanwhile:
// the directories above the one it waits for, its current directory among
// them, are let go while it waits and taken again in their order after it.
TEST(WaitingForOtherRun, DirectoriesAboveTheOneWaitedForAreLetGoMeanwhile) {
  ScratchDirectory root;
  std::array<std::string, 3> names = {"A", "B", "C"};
  auto identity = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(root.at(name).c_str(), &st), 0);
    return std::tuple(st.st_dev, st.st_ino);
  };
  for (const std::string& name : names) root.make_directory(name);
  std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return identity(a) < identity(b); });
  const std::string& low = names[0];
  const std::string& current = names[1];
  const std::string& high = names[2];
  ConfigurationBuilder configuration;
  configuration.netmail_dir = "..\\" + high + "\\";
  configuration.queue_dir = "..\\" + low + "\\";
  root.write(current + "/ZANDRELL.CFG", configuration.text());
  std::unique_ptr<Platform> system = make_system_platform({}, root.at(current).string());
  TestPlatform platform(*system);
  platform.set_now({1993, 6, 30, 22, 5, 17, 0});
  platform.hold_directory_lock_elsewhere(configuration.queue_dir, 1000);

  // While the run waits for the lowest, another run may take the others.
  auto free_now = [&](const std::string& name) {
    int fd = ::open(root.at(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  };
  bool current_free = false, high_free = false;
  platform.before_call("lock_directory " + configuration.queue_dir, 3, [&] {
    current_free = free_now(current);
    high_free = free_now(high);
  });
  EXPECT_EQ(run_program(platform, {}), RunResult::no_messages) << platform.screen();
  EXPECT_TRUE(current_free) << "the current directory's lock let go while waiting";
  EXPECT_TRUE(high_free) << "the netmail directory's lock let go while waiting";

  std::vector<std::string> locks;
  for (const std::string& call : platform.calls())
    if (call.starts_with("lock_")) locks.push_back(call);
  const std::string wait_low = "lock_directory " + configuration.queue_dir;
  const std::string netmail = "lock_directory " + configuration.netmail_dir;
  ASSERT_GE(locks.size(), 6u);
  EXPECT_EQ(std::vector(locks.begin(), locks.begin() + 3),
            (std::vector<std::string>{"lock_run ZANDRELL.LOG", netmail, wait_low}));
  EXPECT_TRUE(std::all_of(locks.begin() + 3, locks.end() - 2, [&](const std::string& c) { return c == wait_low; }));
  EXPECT_EQ(std::vector(locks.end() - 2, locks.end()), (std::vector<std::string>{"lock_run ZANDRELL.LOG", netmail}));
  const std::string stamp = "06-30-93 22:05:17 ";
  EXPECT_EQ(root.read(current + "/ZANDRELL.LOG"), stamp + "Waiting for the other run in " +
                                                     configuration.queue_dir + " to end\r\n" + stamp +
                                                     "No Messages in Netmail\r\n");
}

// A directory whose file system refuses its first try runs unlocked, and
// the report line names it; the rest of the run is as ever.
TEST(WaitingForOtherRun, ADirectoryWithoutLocksRunsUnlockedAndSaysSo) {
  WaitingRun run;
  run.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  run.dir.make_directory("NETMAIL");
  run.dir.make_directory("QUEUE");
  run.platform.set_no_locks_in("NETMAIL\\");
  EXPECT_EQ(run_program(run.platform, {}), RunResult::no_messages);
  const std::string line = "06-30-93 22:05:17 The file system of NETMAIL\\ has no locks: running unlocked there";
  EXPECT_EQ(run.dir.read("ZANDRELL.LOG"), line + "\r\n06-30-93 22:05:17 No Messages in Netmail\r\n");
  EXPECT_EQ(run.platform.screen(), banner + line + "\n06-30-93 22:05:17 No Messages in Netmail\n");
}

}  // namespace
}  // namespace zandrell
