// A failed run says what failed and why where the sysop looks: after the
// fatal error report, exactly as it always was, the screen gets one plain
// line naming the step, the file or directory and the reason, and what to
// do; the log gets one stamped ERROR line with the same words. Progress
// lines of files that were not queued are said to be so. The real
// programs on real files, the POSIX and the Windows build alike.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

// Three messages, the first with a TIC file: four progress lines, the
// first row's two files to Q-00206O.005, then B.ZIP to .007, C.ZIP to .005.
void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("NETMAIL/00000001.MSG",
            StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP C:\\IN\\AB12CD34.TIC").to_node(240, 5).bytes());
  dir.write("NETMAIL/00000002.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, 7).bytes());
  dir.write("NETMAIL/00000003.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\C.ZIP").to_node(240, 5).bytes());
  dir.write("TICIN/AB12CD34.TIC", "tic");
  dir.make_directory("TICOUT");
  dir.make_directory("QUEUE");
}

void make_read_only(const ScratchDirectory& dir, std::string_view name) {
  ASSERT_EQ(::chmod(dir.at(name).c_str(), 0444), 0);
}

std::string first_lines(const std::string& text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(0, at);
}

std::string last_line(const std::string& log) {
  std::size_t end = log.rfind("\r\n");
  if (end == std::string::npos) return "";
  std::size_t start = log.rfind("\r\n", end - 1);
  return log.substr(start == std::string::npos ? 0 : start + 2, end + 2 - (start == std::string::npos ? 0 : start + 2));
}

const std::regex stamp(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d )");

// The run ends with exit code 3, the report line and the words on the
// screen, and (when `logged`) the log's last line the stamped ERROR line
// of the same words.
void expect_said(const ScratchDirectory& dir, const ProgramRun& run, const std::string& report,
                 const std::string& words, bool logged = true) {
  EXPECT_EQ(run.exit_code, 3) << run.screen;
  EXPECT_TRUE(run.screen.ends_with("\n" + report + "\n" + words + "\n")) << run.screen;
  if (!logged) return;
  const std::string line = last_line(dir.read("ZANDRELL.LOG"));
  ASSERT_GE(line.size(), 18u) << dir.read("ZANDRELL.LOG");
  EXPECT_TRUE(std::regex_match(line.substr(0, 18), stamp)) << line;
  EXPECT_EQ(line.substr(18), "ERROR.  " + report + ". " + words + "\r\n");
}

const std::string none_queued =
    " None of the files listed above was queued; the next run takes their messages again.";

TEST(FailureWordsEndToEnd, EachFailureIsSaidInWordsOnTheScreenAndInTheLog) {
  const std::string config = ConfigurationBuilder{}.text();
  std::string lf_config = config;
  for (std::size_t at; (at = lf_config.find("\r\n")) != std::string::npos;) lf_config.replace(at, 2, "\n");
  ConfigurationBuilder missing_netmail;
  missing_netmail.netmail_dir = "MISSING\\";
  struct Case {
    std::string name;
    std::function<void(const ScratchDirectory&)> change;
    std::string report, words;
    bool logged = true;
  };
  const std::vector<Case> cases = {
      {"unwritable queue file of the first row",
       [](const ScratchDirectory& d) {
         d.write("QUEUE/Q-00206O.005", "");
         make_read_only(d, "QUEUE/Q-00206O.005");
       },
       "Error 75 at pgm-ctr: 150",
       "Could not open the queue file QUEUE\\Q-00206O.005: Permission denied. Give the user that runs zandrell "
       "write access to it." + none_queued},
      // The first row is queued and its message deleted; the rows from the
      // one that needs the file on are not.
      {"unwritable queue file of a later row",
       [](const ScratchDirectory& d) {
         d.write("QUEUE/Q-00206O.007", "");
         make_read_only(d, "QUEUE/Q-00206O.007");
       },
       "Error 75 at pgm-ctr: 150",
       "Could not open the queue file QUEUE\\Q-00206O.007: Permission denied. Give the user that runs zandrell "
       "write access to it. Only the first 2 of the 4 files listed above were queued; the next run takes the "
       "messages of the others again."},
      {"missing TIC target directory", [](const ScratchDirectory& d) { fs::remove(d.at("TICOUT")); },
       "Error 76 at pgm-ctr: 163",
       "Could not create the TIC copy TICOUT\\AB12CD34.TIC.ZR$: No such file or directory. Create the directory, or "
       "correct line 5 (attach target directory) of ZANDRELL.CFG with zrsetup." + none_queued},
      {"missing netmail directory",
       [&](const ScratchDirectory& d) { d.write("ZANDRELL.CFG", missing_netmail.text()); },
       "Error 76 at pgm-ctr: 130",
       "Could not list the netmail directory MISSING\\: No such file or directory. Create the directory, or "
       "correct line 2 (netmail directory) of ZANDRELL.CFG with zrsetup."},
      {"configuration with LF line ends", [&](const ScratchDirectory& d) { d.write("ZANDRELL.CFG", lf_config); },
       "Error 62 at pgm-ctr: 122",
       "Could not read the configuration ZANDRELL.CFG: its lines end in LF, not in CR LF. Write it again with "
       "zrsetup (zrsetup --check tells what is wrong)."},
      {"36-line configuration",
       [&](const ScratchDirectory& d) { d.write("ZANDRELL.CFG", first_lines(config, 36)); },
       "Error 62 at pgm-ctr: 122",
       "Could not read the configuration ZANDRELL.CFG: it ends after line 36 of 37. Write it again with zrsetup "
       "(zrsetup --check tells what is wrong)."},
      {"own address too large",
       [](const ScratchDirectory& d) { d.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(1, "2", "3", "99999").text()); },
       "Error 6 at pgm-ctr: 123",
       "Could not read an address in the configuration ZANDRELL.CFG: line 13 (address 1 node) holds \"99999\", "
       "outside -32768 to 32767. Correct that line with zrsetup."},
      {"read-only log",
       [](const ScratchDirectory& d) {
         d.write("ZANDRELL.LOG", "");
         make_read_only(d, "ZANDRELL.LOG");
       },
       "Error 75 at pgm-ctr: 110",
       "Could not open the log ZANDRELL.LOG: Permission denied. Give the user that runs zandrell write access to "
       "it. This report is not in the log.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    c.change(dir);
    ProgramRun run = run_program(zandrell_program(), dir.path());
    expect_said(dir, run, c.report, c.words, c.logged);
    if (!c.logged) {
      EXPECT_EQ(dir.read("ZANDRELL.LOG"), "");
    }
  }
}

// A name with a control byte is shown with "?", on the screen and in the log.
TEST(FailureWordsEndToEnd, ControlBytesInTheWordsAreShownAsQuestionMarks) {
  ScratchDirectory dir;
  lay_out(dir);
  ConfigurationBuilder config;
  config.netmail_dir = "MISS\x1b[2JING\\";
  dir.write("ZANDRELL.CFG", config.text());
  ProgramRun run = run_program(zandrell_program(), dir.path());
  expect_said(dir, run, "Error 76 at pgm-ctr: 130",
              "Could not list the netmail directory MISS?[2JING\\: No such file or directory. Create the directory, "
              "or correct line 2 (netmail directory) of ZANDRELL.CFG with zrsetup.");
}

// After the commit the files listed are queued: a failure flushing the
// deletes says nothing of them not being queued.
TEST(FailureWordsEndToEnd, AFailureAfterTheCommitDoesNotSayTheListedFilesWereNotQueued) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "strace traces POSIX programs";
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::string> start = {"-f", "-qq", "-E", no_leak_check, "-E", "ZANDRELL_BATCH_THREADS=1"};
  // Which fsync flushes the netmail directory, in a good run.
  int netmail_flush = 0;
  {
    ScratchDirectory dir;
    lay_out(dir);
    const std::string trace = (dir.path() / "trace.txt").string();
    std::vector<std::string> arguments = start;
    arguments.insert(arguments.end(), {"-y", "-o", trace, "-e", "trace=fsync", zandrell_program()});
    ASSERT_EQ(run_program(strace, dir.path(), arguments).exit_code, 0);
    std::ifstream in(trace);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find("fsync(") == std::string::npos) continue;
      ++count;
      if (line.find("/NETMAIL>)") != std::string::npos) netmail_flush = count;
    }
    ASSERT_GT(netmail_flush, 0) << "no flush of the netmail directory seen";
  }
  ScratchDirectory dir;
  lay_out(dir);
  std::vector<std::string> arguments = start;
  arguments.insert(arguments.end(), {"-o", "/dev/null", "-e", "trace=fsync", "-e",
                                     "inject=fsync:error=EIO:when=" + std::to_string(netmail_flush),
                                     zandrell_program()});
  ProgramRun run = run_program(strace, dir.path(), arguments);
  expect_said(dir, run, "Error 57 at pgm-ctr: 159",
              "Could not flush to disk the netmail directory NETMAIL\\: Input/output error. Check the disk and its "
              "connection.");
  EXPECT_NE(dir.read("QUEUE/Q-00206O.005"), "");
}

// zrsetup, which keeps no log, shows the same words after its report.
TEST(FailureWordsEndToEnd, ZrsetupShowsTheSameWordsAfterItsReport) {
  ScratchDirectory dir;
  std::string config = ConfigurationBuilder{}.text();
  dir.write("ZANDRELL.CFG", first_lines(config, 20));
  dir.make_directory("NETMAIL");
  ProgramRun run = run_program(zrsetup_program(), dir.path(), {"--explain"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_TRUE(run.screen.ends_with("Error 62 at pgm-ctr: 122\nCould not read the configuration ZANDRELL.CFG: it "
                                   "ends after line 20 of 37. Write it again with zrsetup (zrsetup --check tells "
                                   "what is wrong).\n"))
      << run.screen;
  EXPECT_FALSE(dir.exists("ZANDRELL.LOG"));
}

}  // namespace
}  // namespace zandrell::testing
