#include <gtest/gtest.h>

#include <algorithm>

#include "config/write_settings.h"
#include "setup/setup_fixture.h"
#include "setup/setup_help.h"
#include "setup/setup_options.h"
#include "support/configuration_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

using Options = SetupRun;

TEST_F(Options, WrongCommandLinesWriteNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  std::vector<std::string> eleven;
  for (int i = 1; i <= 11; ++i) eleven.insert(eleven.end(), {"--address", "2:240/" + std::to_string(i)});
  const Case cases[] = {
      {{"--bogus"}, "--bogus: no such option"},
      {{"netmail"}, "\"netmail\": not an option"},
      {{"--queue", "Q", "--netmail"}, "--netmail: needs a value (DIR)"},
      {{"--check=yes"}, "--check: takes no value"},
      {{"--non-local", "X"}, "--non-local: \"X\" is neither Y nor N"},
      {{"--zone", "0"}, "--zone: \"0\" is not a zone number"},
      {{"--zone=two"}, "--zone: \"two\" is not a zone number"},
      {{"--address", "2:240"}, "--address: \"2:240\" is not an address"},
      {{"--address", ""}, "--address: the first address is the main address"},
      {eleven, "--address: more than ten addresses"},
      {{"--netmail", "A", "--netmail", "B"}, "--netmail: given twice"},
      {{"--first-line", "two\rlines"}, "--first-line: a value cannot hold a CR"},
      {{}, "no option given, and standard input is not a terminal"},
  };
  const std::string old_text = ConfigurationBuilder{}.text();
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.arguments) words += "[" + w + "] ";
    SCOPED_TRACE(words);
    dir.write("ZANDRELL.CFG", old_text);
    EXPECT_EQ(run(c.arguments), SetupExit::usage_error);
    EXPECT_NE(screen.find("zrsetup: " + c.message), std::string::npos) << screen;
    EXPECT_NE(screen.find("zrsetup --help"), std::string::npos) << screen;
    EXPECT_EQ(dir.read("ZANDRELL.CFG"), old_text);
  }
}

TEST_F(Options, SetsWhatIsGivenAndKeepsTheRest) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(9, "1", "2", "3").text());
  Settings expected = written();
  EXPECT_EQ(run({"--queue", "C:\\DB\\QUEUE", "--non-local=y", "--first-line", " My BBS ", "--target", "out/tic"}),
            SetupExit::done)
      << screen;
  expected.queue_dir = "C:\\DB\\QUEUE\\";
  expected.include_non_local = true;
  expected.first_line = " My BBS ";
  expected.attach_target_dir = "out/tic/";
  EXPECT_EQ(written(), expected);
  EXPECT_NE(screen.find("warning: line 3 (queue directory): the directory \"C:\\DB\\QUEUE\\\" does not exist"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("ZANDRELL.CFG written."), std::string::npos);
}

TEST_F(Options, AddressesSetAllTenEntries) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(1, "2", "240", "2").own(9, "1", "2", "3").text());
  EXPECT_EQ(run({"--address", "1:2/3", "--address", "", "--address", "1:2/4"}), SetupExit::done) << screen;
  Settings settings = written();
  EXPECT_EQ(settings.own_addresses[0], own_address(1, 2, 3));
  EXPECT_EQ(settings.own_addresses[1], OwnAddress{});
  EXPECT_EQ(settings.own_addresses[2], own_address(1, 2, 4));
  for (std::size_t i = 3; i < 10; ++i) EXPECT_EQ(settings.own_addresses[i], OwnAddress{}) << "entry " << i;
  EXPECT_EQ(settings.default_zone, "2") << "a zone already set stays";
}

TEST_F(Options, NewFileTakesItsZoneFromTheMainAddress) {
  EXPECT_EQ(run({"--address", "21:1/100"}), SetupExit::done) << screen;
  Settings settings = written();
  EXPECT_EQ(settings.default_zone, "21");
  EXPECT_EQ(settings.netmail_dir, "");
  EXPECT_FALSE(settings.include_non_local);
  EXPECT_EQ(run({"--check"}), SetupExit::done) << screen;
}

TEST_F(Options, RefusesToWriteAFileWithProblems) {
  EXPECT_EQ(run({"--netmail", "NETMAIL"}), SetupExit::usage_error);
  EXPECT_NE(screen.find("line 8 (main address)"), std::string::npos) << screen;
  EXPECT_FALSE(dir.exists("ZANDRELL.CFG"));

  // A broken file is mended by the settings given; what it lacks is not
  // made up silently.
  const std::string broken = ConfigurationBuilder{}.own(2, "99999", "1", "1").text();
  dir.write("ZANDRELL.CFG", broken);
  EXPECT_EQ(run({"--netmail", "NETMAIL"}), SetupExit::usage_error);
  EXPECT_NE(screen.find("line 14 (address 2 zone): \"99999\" is outside"), std::string::npos) << screen;
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), broken);
  EXPECT_EQ(run({"--address", "2:240/1"}), SetupExit::done) << screen;
  EXPECT_EQ(written().own_addresses[2], OwnAddress{});
}

TEST_F(Options, ShortFileIsCompleted) {
  std::string text = ConfigurationBuilder{}.text();
  dir.write("ZANDRELL.CFG", text.substr(0, text.find("2\r\n240\r\n")));  // lines 1 to 7
  EXPECT_EQ(run({"--address", "2:240/1"}), SetupExit::done) << screen;
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), text);
}

TEST_F(Options, ShowPrintsEverySettingByName) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(1, "2", "240", "5").text());
  EXPECT_EQ(run({"--show"}), SetupExit::done);
  const char* rows[] = {
      "1      first line                 Zandrell test system\n",
      "2      netmail directory          NETMAIL\\\n",
      "3      queue directory            QUEUE\\\n",
      "4      attach source directory    TICIN\\\n",
      "5      attach target directory    TICOUT\\\n",
      "6      take non-local messages    N\n",
      "7      default zone               2\n",
      "8-10   address 0 (main)           2:240/1\n",
      "11-13  address 1                  2:240/5\n",
      "14-16  address 2                  unused\n",
      "35-37  address 9                  unused\n",
  };
  for (const char* row : rows) EXPECT_NE(screen.find(row), std::string::npos) << row << screen;
  EXPECT_EQ(screen.find("problems"), std::string::npos) << screen;

  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text().substr(0, 40));
  EXPECT_EQ(run({"--show"}), SetupExit::done);
  EXPECT_NE(screen.find("ZANDRELL.CFG has problems; zrsetup --check lists them."), std::string::npos) << screen;
}

TEST_F(Options, CheckAndShowNeedAFile) {
  EXPECT_EQ(run({"--show"}), SetupExit::problems);
  EXPECT_EQ(screen, "zrsetup: there is no ZANDRELL.CFG in this directory\n");
  EXPECT_EQ(run({"--check"}), SetupExit::problems);
  EXPECT_EQ(screen, "zrsetup: there is no ZANDRELL.CFG in this directory\n");
}

TEST_F(Options, CheckReportsEachProblemOnItsLine) {
  for (const char* d : {"NETMAIL", "QUEUE", "TICIN", "TICOUT"}) dir.make_directory(d);
  ConfigurationBuilder file;
  file.include_non_local = "y";
  file.own(0, "0", "0", "0");
  dir.write("ZANDRELL.CFG", file.text());
  EXPECT_EQ(run({"--check"}), SetupExit::problems);
  EXPECT_EQ(screen,
            "ZANDRELL.CFG line 6 (non-local switch): \"y\" is neither \"Y\" nor \"N\" (it reads as N)\n"
            "ZANDRELL.CFG line 8 (main address): entry 0 is 0:0/0; the main address must be set\n");
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  EXPECT_EQ(run({"--check"}), SetupExit::done);
  EXPECT_EQ(screen, "ZANDRELL.CFG: no problems found.\n");
}

TEST_F(Options, WriteThenShowThenCheck) {
  EXPECT_EQ(run({"--check", "--show", "--address", "2:240/1", "--netmail", "MAIL"}), SetupExit::problems);
  std::size_t written_at = screen.find("ZANDRELL.CFG written."), shown_at = screen.find("netmail directory          MAIL\\"),
              checked_at = screen.find("ZANDRELL.CFG line 2 (netmail directory): the directory \"MAIL\\\" does not exist");
  ASSERT_NE(written_at, std::string::npos) << screen;
  ASSERT_NE(shown_at, std::string::npos) << screen;
  ASSERT_NE(checked_at, std::string::npos) << screen;
  EXPECT_LT(written_at, shown_at);
  EXPECT_LT(shown_at, checked_at);
}

TEST_F(Options, HelpDocumentsEveryOptionAndWritesNothing) {
  EXPECT_EQ(run({"--netmail", "X", "--help"}), SetupExit::done);
  EXPECT_EQ(screen, setup_help_text());
  EXPECT_FALSE(dir.exists("ZANDRELL.CFG"));
  for (const OptionSpec& option : setup_options()) {
    std::string usage = std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    EXPECT_NE(screen.find("  " + usage + " "), std::string::npos) << usage;
  }
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  "}) EXPECT_NE(screen.find(code), std::string::npos) << code;
}

TEST_F(Options, SystemFailureIsReportedAndKeepsTheOldFile) {
  const std::string old_text = ConfigurationBuilder{}.text();
  std::istringstream in;
  std::ostringstream out;
  StreamConsole console(in, out);
  dir.write("ZANDRELL.CFG", old_text);
  TestPlatform counting(*platform);
  ASSERT_EQ(run_setup(counting, console, {"--zone", "3"}, false), SetupExit::done);
  const std::vector<std::string>& calls = counting.calls();
  std::size_t create = static_cast<std::size_t>(
      std::find(calls.begin(), calls.end(), "create_file ZANDRELL.NEW") - calls.begin() + 1);
  ASSERT_LE(create, calls.size());

  dir.write("ZANDRELL.CFG", old_text);
  out.str("");
  TestPlatform failing(*platform);
  failing.fail_call(create, failure::disk_full);
  EXPECT_EQ(run_setup(failing, console, {"--zone", "3"}, false), SetupExit::failure);
  EXPECT_EQ(out.str().substr(out.str().rfind("Error")), "Error 61 at pgm-ctr: 180\nCould not create the new configuration: No space left on device. Free space on the disk.\n");
  EXPECT_EQ(out.str().find("written"), std::string::npos) << out.str();
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), old_text);
}

}  // namespace
}  // namespace zandrell::testing
