#include "driver/main_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_platform.h"
#include "support/expected_help_text.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell {
namespace {

using testing::ConfigurationBuilder;
using testing::ScratchDirectory;
using testing::ScratchPlatform;
using testing::TestPlatform;

const std::string& help = testing::expected_help_text;

std::string banner(const std::string& stamp) {
  return stamp + "Zandrell v1.04, 21 Jun 93, by the Zandrell project\n";
}

std::string first_lines(const std::string& text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(0, at);
}

void make_read_only(const ScratchDirectory& dir, std::string_view name) {
  ASSERT_EQ(::chmod(dir.at(name).c_str(), 0444), 0);
}

// One run of the program on the test platform in a fresh directory.
struct TestRun : ScratchPlatform {
  TestRun() { platform.set_now({1993, 6, 30, 22, 5, 17, 0}); }
  RunResult go(ProgramNeeds needs = {}) { return run_program(platform, needs); }
  std::string log() const { return dir.read("ZANDRELL.LOG"); }
};

TEST(MainSequence, StartUpRefusalsShowOneUnendedTextAndTouchNothing) {
  struct Case {
    SystemFacts facts;
    int needs;
    std::string text;
  };
  const Case cases[] = {
      {{false, true, 386}, 386, "No DOS 2.0+"},   {{true, false, 386}, 386, "Program too big"},
      {{true, true, 286}, 386, "No 80386+"},      {{true, true, 86}, 286, "No 80286+"},
      {{false, false, 86}, 386, "No DOS 2.0+"},   {{true, false, 86}, 286, "Program too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " for a program that needs " + std::to_string(c.needs));
    TestRun run;
    run.platform.set_system_facts(c.facts);
    EXPECT_EQ(run.go({c.needs}), RunResult::failure);
    EXPECT_EQ(run.platform.screen(), c.text);
    EXPECT_TRUE(run.platform.calls().empty());
    EXPECT_TRUE(run.dir.names().empty());
  }
}

TEST(MainSequence, EnoughOfASystemIsNotRefused) {
  const std::pair<int, int> cases[] = {{286, 286}, {386, 286}, {386, 386}, {486, 386}};
  for (const auto& [processor, needs] : cases) {
    TestRun run;
    run.platform.set_system_facts({true, true, processor});
    EXPECT_EQ(run.go({needs}), RunResult::no_configuration) << processor << " needing " << needs;
  }
}

TEST(MainSequence, AnyCommandTailShowsTheHelpTextAndOpensNothing) {
  for (const std::string tail : {"x", "\t", "/?", "X Y"}) {
    SCOPED_TRACE("tail \"" + tail + "\"");
    TestRun run;
    run.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    run.platform.set_command_tail(tail);
    EXPECT_EQ(run.go(), RunResult::work_done);
    EXPECT_EQ(run.platform.screen(), "<CLS>" + banner("06-30-93 22:05:17 ") + help);
    EXPECT_TRUE(run.platform.calls().empty());
    EXPECT_FALSE(run.dir.exists("ZANDRELL.LOG"));
  }
}

TEST(MainSequence, MissingConfigurationLeavesTheLogWithoutALineOfThisRun) {
  for (const std::string earlier : {"", "06-29-93 10:00:00 No Messages in Netmail\r\n"}) {
    TestRun run;
    if (!earlier.empty()) run.dir.write("ZANDRELL.LOG", earlier);
    run.dir.make_directory("ZANDRELL.CFG.D");
    run.dir.make_directory("NOTCFG");
    EXPECT_EQ(run.go(), RunResult::no_configuration);
    EXPECT_EQ(run.platform.screen(),
              "<CLS>" + banner("06-30-93 22:05:17 ") + "ZANDRELL.CFG was not found, please run ZRSETUP.EXE\n");
    EXPECT_EQ(run.log(), earlier);
    // The run lock is taken, and then the log opened, before the
    // configuration is looked for.
    const auto& calls = run.platform.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "lock_run ZANDRELL.LOG");
    EXPECT_EQ(calls[1], "open_for_update ZANDRELL.LOG");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "find_files ZANDRELL.CFG"), calls.end());
  }
}

TEST(MainSequence, ConfigurationThatIsADirectoryIsMissing) {
  TestRun run;
  run.dir.make_directory("ZANDRELL.CFG");
  EXPECT_EQ(run.go(), RunResult::no_configuration);
}

TEST(MainSequence, NoStoredMessagesIsReportedOnScreenAndInTheLog) {
  const std::pair<std::string, std::function<void(const ScratchDirectory&)>> cases[] = {
      {"empty netmail directory", [](const ScratchDirectory& d) { d.make_directory("NETMAIL"); }},
      {"no *.MSG ordinary file", [](const ScratchDirectory& d) {
         d.write("NETMAIL/00000001.TXT", "x");
         d.write("NETMAIL/.00000002.MSG", "x");
         d.make_directory("NETMAIL/00000003.MSG");
       }},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    TestRun run;
    run.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    setup(run.dir);
    EXPECT_EQ(run.go(), RunResult::no_messages);
    EXPECT_EQ(run.platform.screen(),
              "<CLS>" + banner("06-30-93 22:05:17 ") + "06-30-93 22:05:17 No Messages in Netmail\n");
    // The banner never reaches the log.
    EXPECT_EQ(run.log(), "06-30-93 22:05:17 No Messages in Netmail\r\n");
  }
}

TEST(MainSequence, TheNetmailDirectoryIsSearchedOncePerRun) {
  TestRun run;
  run.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  run.dir.make_directory("QUEUE");
  run.dir.write("NETMAIL/1.MSG", "too short to be a message");
  EXPECT_EQ(run.go(), RunResult::nothing_taken);
  const auto& calls = run.platform.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "list_files NETMAIL\\*.MSG"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "find_files NETMAIL\\*.MSG"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "directory_access NETMAIL\\"), 1);
}

TEST(MainSequence, RunCrossingMidnightKeepsItsStartDate) {
  TestRun run;
  run.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  run.dir.make_directory("NETMAIL");
  run.platform.set_now({1993, 12, 31, 23, 59, 59, 0});
  run.platform.set_tick(100);  // banner, screen line and log line one second apart
  EXPECT_EQ(run.go(), RunResult::no_messages);
  EXPECT_EQ(run.platform.screen(),
            "<CLS>" + banner("12-31-93 23:59:59 ") + "12-31-93 00:00:00 No Messages in Netmail\n");
  EXPECT_EQ(run.log(), "12-31-93 00:00:01 No Messages in Netmail\r\n");
}

struct FatalCase {
  std::string name;
  std::function<void(TestRun&)> setup;
  std::string screen_after_banner;
  std::string log_after;  // the log's bytes afterwards; "-" for no log, "dir" for a directory
};

// The report line, then the words; the log gets the same words in a stamped
// ERROR line, unless the log itself failed.
std::string report(const std::string& line, const std::string& words) { return line + "\n" + words + "\n"; }
std::string logged(const std::string& line, const std::string& words) {
  return "06-30-93 22:05:17 ERROR.  " + line + ". " + words + "\r\n";
}
const std::string not_logged = " This report is not in the log.";

TEST(MainSequence, FailuresEndWithTheFatalReportAndTheirWords) {
  const std::string config = ConfigurationBuilder{}.text();
  const std::string no_netmail =
      "Could not list the netmail directory NETMAIL\\: No such file or directory. Create the directory, or correct "
      "line 2 (netmail directory) of ZANDRELL.CFG with zrsetup.";
  const std::string unreadable_netmail =
      "Could not list the netmail directory: Permission denied. Give the user that runs zandrell read access to it.";
  const std::string short_configuration =
      "Could not read the configuration ZANDRELL.CFG: it ends after line 36 of 37. Write it again with zrsetup "
      "(zrsetup --check tells what is wrong).";
  const std::string large_address =
      "Could not read an address in the configuration ZANDRELL.CFG: line 18 (address 3 net) holds \"32768\", "
      "outside -32768 to 32767. Correct that line with zrsetup.";
  const std::vector<FatalCase> cases = {
      {"read-only log",
       [&](TestRun& r) {
         r.dir.write("ZANDRELL.CFG", config);
         r.dir.write("ZANDRELL.LOG", "old\r\n");
         make_read_only(r.dir, "ZANDRELL.LOG");
       },
       report("Error 75 at pgm-ctr: 110", "Could not open the log ZANDRELL.LOG: Permission denied. Give the user "
                                          "that runs zandrell write access to it." + not_logged),
       "old\r\n"},
      {"log on a write-protected disk",
       [&](TestRun& r) {
         r.dir.write("ZANDRELL.CFG", config);
         r.platform.fail_call(2, 70);  // the run lock, then the log
       },
       report("Error 70 at pgm-ctr: 110",
              "Could not open the log: Read-only file system. Make the disk writable." + not_logged),
       "-"},
      {"log name taken by a directory",
       [&](TestRun& r) {
         r.dir.write("ZANDRELL.CFG", config);
         r.dir.make_directory("ZANDRELL.LOG");
       },
       report("Error 54 at pgm-ctr: 110", "Could not open the log ZANDRELL.LOG: Not a regular file. Put an ordinary "
                                          "file, or nothing, at that name." + not_logged),
       "dir"},
      {"missing netmail directory", [&](TestRun& r) { r.dir.write("ZANDRELL.CFG", config); },
       report("Error 76 at pgm-ctr: 130", no_netmail), logged("Error 76 at pgm-ctr: 130", no_netmail)},
      {"netmail directory that cannot be read",
       [&](TestRun& r) {
         r.dir.write("ZANDRELL.CFG", config);
         r.dir.make_directory("NETMAIL");
         TestRun probe;
         probe.dir.write("ZANDRELL.CFG", config);
         probe.dir.make_directory("NETMAIL");
         (void)probe.go();
         const auto& calls = probe.platform.calls();
         auto listing = std::find(calls.begin(), calls.end(), "list_files NETMAIL\\*.MSG");
         ASSERT_NE(listing, calls.end());
         r.platform.fail_call(static_cast<std::size_t>(listing - calls.begin()) + 1, failure::access_refused);
       },
       report("Error 75 at pgm-ctr: 130", unreadable_netmail), logged("Error 75 at pgm-ctr: 130", unreadable_netmail)},
      {"run lock on a failing disk",
       [&](TestRun& r) {
         r.dir.write("ZANDRELL.CFG", config);
         r.platform.fail_call(1, failure::device_io);
       },
       report("Error 57 at pgm-ctr: 110",
              "Could not open the log: Input/output error. Check the disk and its connection." + not_logged),
       "-"},
      {"36-line configuration", [&](TestRun& r) { r.dir.write("ZANDRELL.CFG", first_lines(config, 36)); },
       report("Error 62 at pgm-ctr: 122", short_configuration), logged("Error 62 at pgm-ctr: 122", short_configuration)},
      {"own address 32768",
       [&](TestRun& r) { r.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(3, "2", "32768", "1").text()); },
       report("Error 6 at pgm-ctr: 123", large_address), logged("Error 6 at pgm-ctr: 123", large_address)},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun run;
    c.setup(run);
    EXPECT_EQ(run.go(), RunResult::failure);
    EXPECT_EQ(run.platform.screen(), "<CLS>" + banner("06-30-93 22:05:17 ") + c.screen_after_banner);
    if (c.log_after == "-")
      EXPECT_FALSE(run.dir.exists("ZANDRELL.LOG"));
    else if (c.log_after == "dir")
      EXPECT_TRUE(std::filesystem::is_directory(run.dir.at("ZANDRELL.LOG")));
    else
      EXPECT_EQ(run.log(), c.log_after);
  }
}

TEST(MainSequence, FailingLogWriteComesAfterTheScreenCopy) {
  auto prepare = [](TestRun& r) {
    r.dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    r.dir.make_directory("NETMAIL");
  };
  // Where the log line is written in a good run.
  TestRun good;
  prepare(good);
  ASSERT_EQ(good.go(), RunResult::no_messages);
  const auto& calls = good.platform.calls();
  auto write = std::find(calls.begin(), calls.end(), "append_at_end ZANDRELL.LOG");
  ASSERT_NE(write, calls.end());

  TestRun run;
  prepare(run);
  run.platform.fail_call(static_cast<std::size_t>(write - calls.begin()) + 1, 61);
  EXPECT_EQ(run.go(), RunResult::failure);
  EXPECT_EQ(run.platform.screen(), "<CLS>" + banner("06-30-93 22:05:17 ") +
                                       "06-30-93 22:05:17 No Messages in Netmail\n" +
                                       report("Error 61 at pgm-ctr: 111", "Could not write to the log: No space left "
                                              "on device. Free space on the disk." + not_logged));
  EXPECT_EQ(run.log(), "");
}

}  // namespace
}  // namespace zandrell
