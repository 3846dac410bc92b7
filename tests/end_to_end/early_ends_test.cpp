// The built programs from start-up to their early ends, on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/expected_help_text.h"
#include "support/scratch_directory.h"
#include "support/search_path.h"

namespace zandrell::testing {
namespace {

const std::string& help = testing::expected_help_text;

const std::regex banner_line(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d Zandrell v1\.04, 21 Jun 93, [^\n]+\n)");

std::string first_line(const std::string& screen) { return screen.substr(0, screen.find('\n') + 1); }

void expect_banner(const ProgramRun& run) {
  EXPECT_TRUE(std::regex_match(first_line(run.screen), banner_line)) << run.screen;
  EXPECT_EQ(run.screen.find('\x1b'), std::string::npos) << "screen cleared into a pipe";
}

std::string first_lines(const std::string& text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(0, at);
}

TEST(EarlyEndsEndToEnd, AnyArgumentShowsTheHelpTextAndCreatesNoLog) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"x"}, {"\t"}, {" ", "-?"}}) {
    SCOPED_TRACE("argument " + arguments.back());
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    ProgramRun run = run_program(zandrell_program(), dir.path(), arguments);
    EXPECT_EQ(run.exit_code, 0);
    expect_banner(run);
    EXPECT_EQ(after_banner(run.screen), help);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ZANDRELL.CFG"});
  }
}

TEST(EarlyEndsEndToEnd, MissingConfigurationCreatesAnEmptyLogAndEndsWith4) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {""}, {" "}, {"", " "}}) {
    SCOPED_TRACE(std::to_string(arguments.size()) + " blank arguments");
    ScratchDirectory dir;
    ProgramRun run = run_program(zandrell_program(), dir.path(), arguments);
    EXPECT_EQ(run.exit_code, 4);
    expect_banner(run);
    EXPECT_EQ(after_banner(run.screen), "ZANDRELL.CFG was not found, please run ZRSETUP.EXE\n");
    ASSERT_TRUE(dir.exists("ZANDRELL.LOG"));
    EXPECT_EQ(dir.read("ZANDRELL.LOG"), "");
  }
}

void expect_no_messages(const std::string& program, bool make_netmail) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  if (make_netmail) dir.make_directory("NETMAIL");
  dir.make_directory("NETMAIL.MSG");  // a directory is no stored message
  ProgramRun run = run_program(program, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  expect_banner(run);
  const std::regex screen_line(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d No Messages in Netmail\n)");
  EXPECT_TRUE(std::regex_match(after_banner(run.screen), screen_line)) << run.screen;
  const std::string log = dir.read("ZANDRELL.LOG");
  const std::regex log_line(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d No Messages in Netmail\r\n)");
  EXPECT_TRUE(std::regex_match(log, log_line)) << log;
  EXPECT_EQ(log.substr(0, 9), run.screen.substr(0, 9)) << "the log line carries the run's date";
}

TEST(EarlyEndsEndToEnd, EmptyNetmailDirectoryEndsWith2) { expect_no_messages(zandrell_program(), true); }
TEST(EarlyEndsEndToEnd, ProgramFor286BehavesTheSame) { expect_no_messages(zandr286_program(), true); }

std::string with_netmail(std::string directory) {
  ConfigurationBuilder config;
  config.netmail_dir = std::move(directory);
  return config.text();
}

// The report, then the failure in words on the screen and, unless the log
// is what failed, in the log.
TEST(EarlyEndsEndToEnd, UnhandledFailuresEndWith3AndTheFatalReport) {
  const std::string config = ConfigurationBuilder{}.text();
  struct Case {
    std::string name, configuration, earlier_log;
    bool read_only_log;
    std::string report, words;
  };
  const std::string netmail_advice =
      "Create the directory, or correct line 2 (netmail directory) of ZANDRELL.CFG with zrsetup.";
  const Case cases[] = {
      {"36-line configuration", first_lines(config, 36), "", false, "Error 62 at pgm-ctr: 122",
       "Could not read the configuration ZANDRELL.CFG: it ends after line 36 of 37. Write it again with zrsetup "
       "(zrsetup --check tells what is wrong)."},
      {"own address 32768", ConfigurationBuilder{}.own(0, "2", "240", "32768").text(), "", false,
       "Error 6 at pgm-ctr: 123",
       "Could not read an address in the configuration ZANDRELL.CFG: line 10 (address 0 node) holds \"32768\", "
       "outside -32768 to 32767. Correct that line with zrsetup."},
      {"read-only log", config, "06-29-93 10:00:00 No Messages in Netmail\r\n", true, "Error 75 at pgm-ctr: 110",
       "Could not open the log ZANDRELL.LOG: Permission denied. Give the user that runs zandrell write access to it. "
       "This report is not in the log."},
      // A typo in line 2, a share not mounted: said at once, not taken for
      // a netmail directory without mail.
      {"missing netmail directory", with_netmail("MISSING\\"), "", false, "Error 76 at pgm-ctr: 130",
       "Could not list the netmail directory MISSING\\: No such file or directory. " + netmail_advice},
      {"netmail directory that is a file", with_netmail("ZANDRELL.CFG\\"), "", false, "Error 76 at pgm-ctr: 130",
       "Could not list the netmail directory ZANDRELL.CFG\\: " +
           std::string(program_system() == ProgramSystem::windows ? "No such file or directory" : "Not a directory") +
           ". " + netmail_advice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", c.configuration);
    dir.make_directory("NETMAIL");
    if (c.read_only_log) {
      dir.write("ZANDRELL.LOG", c.earlier_log);
      ASSERT_EQ(::chmod(dir.at("ZANDRELL.LOG").c_str(), 0444), 0);
    }
    ProgramRun run = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(run.exit_code, 3);
    expect_banner(run);
    EXPECT_EQ(after_banner(run.screen), c.report + "\n" + c.words + "\n");
    ASSERT_TRUE(dir.exists("ZANDRELL.LOG"));
    if (c.read_only_log) {
      EXPECT_EQ(dir.read("ZANDRELL.LOG"), c.earlier_log);
    } else {
      EXPECT_EQ(without_stamps(dir.read("ZANDRELL.LOG"), "\r\n"), "ERROR.  " + c.report + ". " + c.words + "\r\n");
    }
  }
}

TEST(EarlyEndsEndToEnd, RunCrossingMidnightKeepsItsStartDate) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "faketime does not reach a program under Wine";
  std::string faketime = find_on_path("faketime");
  if (faketime.empty()) GTEST_SKIP() << "faketime is not installed";
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("NETMAIL");
  // Every clock read moves the clock on by one second from the last
  // second of 31 December 1993, so the progress line comes after midnight.
  ProgramRun run = run_program(faketime, dir.path(), {"-f", "@1993-12-31 23:59:59 i1.0", zandrell_program()});
  EXPECT_EQ(run.exit_code, 2) << run.screen;
  EXPECT_EQ(run.screen.substr(0, 18), "12-31-93 23:59:59 ");
  const std::string log = dir.read("ZANDRELL.LOG");
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(12-31-93 00:00:\d\d No Messages in Netmail\r\n)"))) << log;
}

}  // namespace
}  // namespace zandrell::testing
