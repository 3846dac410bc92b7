// One run at a time: a run started while another holds the run lock waits,
// before it reads or writes anything, and then does its own work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/stamp.h"

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/search_path.h"
#include "support/stored_message_builder.h"
#include "support/strace.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

// The run lock as another run holds it: an advisory lock on the directory
// for the POSIX program; for the Windows one the byte it locks in
// ZANDRELL.LOG, 2^62, which Wine shows POSIX processes as a record lock.
class OtherRun {
 public:
  explicit OtherRun(const ScratchDirectory& dir) {
    if (program_system() == ProgramSystem::windows) {
      fd_ = ::open(dir.at("ZANDRELL.LOG").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = off_t{1} << 62;
      range.l_len = 1;
      held_ = ::fcntl(fd_, F_OFD_SETLK, &range) == 0;
    } else {
      fd_ = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
  }
  ~OtherRun() { ::close(fd_); }
  bool held() const { return held_; }
  // Ends the other run: its lock goes with its descriptor.
  void end() { ::close(fd_), fd_ = -1; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// One stored message to node 5, for runs that queue it.
void lay_out_one_message(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  dir.write("NETMAIL/5.MSG", StoredMessageBuilder{}.with_subject("C:\\OUT\\N5.ZIP").to_node(240, 5)
                                 .with_text(std::string(1, '\0')).bytes());
}
const char queued_once[] = "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n";

// The strace arguments that run the program with `injection` on `call`.
std::vector<std::string> under_strace(const std::string& call, const std::string& injection) {
  return {"-f", "-qq", "-E", no_leak_check, "-o", "/dev/null", "-e", "trace=" + call,
          "-e", "inject=" + call + ":" + injection, zandrell_program()};
}

TEST(RunLockEndToEnd, SecondRunWaitsForTheFirstAndThenQueuesEachAttachOnce) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  for (std::uint16_t node : {std::uint16_t{5}, std::uint16_t{7}})
    dir.write("NETMAIL/" + std::to_string(node) + ".MSG",
              StoredMessageBuilder{}.with_subject("C:\\OUT\\N" + std::to_string(node) + ".ZIP").to_node(240, node)
                  .with_text(std::string(1, '\0')).bytes());
  const std::string earlier_log = "06-29-93 10:00:00 No Messages in Netmail\r\n";
  dir.write("ZANDRELL.LOG", earlier_log);
  auto before = dir.snapshot();

  OtherRun first(dir);
  ASSERT_TRUE(first.held());
  RunningProgram second(zandrell_program(), dir.path());
  ASSERT_TRUE(second.wait_for_screen("Waiting for the other run in this directory to end", std::chrono::seconds(60)))
      << "the second run did not wait";
  // While it waits it has read nothing and written nothing but its
  // stamped waiting line, after the log's earlier lines.
  const std::string logged_wait = "Waiting for the other run in this directory to end\r\n";
  auto log_now = [&] { return dir.read("ZANDRELL.LOG"); };
  for (int i = 0; i < 600 && log_now().size() < earlier_log.size() + stamp_length + logged_wait.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(log_now().substr(0, earlier_log.size()), earlier_log);
  EXPECT_EQ(without_stamps(log_now().substr(earlier_log.size()), "\r\n"), logged_wait);
  auto now = dir.snapshot();
  std::erase_if(now, [](const auto& file) { return file.first == "ZANDRELL.LOG"; });
  std::erase_if(before, [](const auto& file) { return file.first == "ZANDRELL.LOG"; });
  EXPECT_EQ(now, before);
  first.end();

  ProgramRun run = second.finish();
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  // The waiting line is unstamped on the screen.
  const std::string waiting = "Waiting for the other run in this directory to end\n";
  ASSERT_EQ(after_banner(run.screen).substr(0, waiting.size()), waiting);
  EXPECT_EQ(without_stamps(after_banner(run.screen).substr(waiting.size())),
            "Reading Netmail Messages\nWriting Queue Entries.\n2:240/5.0 C:\\OUT\\N5.ZIP\n2:240/7.0 C:\\OUT\\N7.ZIP\n");
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n");
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), "N T C:\\OUT\\N7.ZIP N7.ZIP K\r\n");
  EXPECT_TRUE(dir.names("NETMAIL").empty());
  EXPECT_EQ(dir.read("ZANDRELL.LOG").substr(0, earlier_log.size()), earlier_log);
  EXPECT_EQ(without_stamps(dir.read("ZANDRELL.LOG").substr(earlier_log.size()), "\r\n"),
            logged_wait + "Reading Netmail Messages\r\nWriting Queue Entries.\r\n2:240/5.0 C:\\OUT\\N5.ZIP\r\n"
            "2:240/7.0 C:\\OUT\\N7.ZIP\r\n");

  // A run that finds the lock free does not wait, and finds the work done.
  ProgramRun again = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(again.exit_code, 2) << again.screen;
  EXPECT_EQ(again.screen.find("Waiting"), std::string::npos);
}

// A first run held for five seconds in its first flush, with the attach's
// row written and the message not yet deleted, while logrotate, a batch
// file or an editor renames, removes or replaces the log: a second run
// started then waits for it, and finds the work done.
TEST(RunLockEndToEnd, LogRenamedRemovedOrReplacedDuringARunKeepsTheNextRunWaiting) {
  if (program_system() == ProgramSystem::windows)
    GTEST_SKIP() << "a POSIX rename passes by the share mode that keeps Windows programs from renaming the log";
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  struct Case {
    std::string name;
    std::function<void(const ScratchDirectory&)> change;
  };
  const Case cases[] = {
      {"renamed", [](const ScratchDirectory& d) { fs::rename(d.at("ZANDRELL.LOG"), d.at("ZANDRELL.OLD")); }},
      {"removed", [](const ScratchDirectory& d) { fs::remove(d.at("ZANDRELL.LOG")); }},
      {"replaced",
       [](const ScratchDirectory& d) {
         d.write("ZANDRELL.NEW", "");
         fs::rename(d.at("ZANDRELL.NEW"), d.at("ZANDRELL.LOG"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out_one_message(dir);
    RunningProgram first(strace, dir.path(), under_strace("fsync", "delay_enter=5000000:when=1"));
    ASSERT_TRUE(first.wait_for_screen("Writing Queue Entries.", std::chrono::seconds(60)));
    c.change(dir);
    RunningProgram second(zandrell_program(), dir.path());
    EXPECT_TRUE(second.wait_for_screen("Waiting for the other run in this directory to end", std::chrono::seconds(60)))
        << "the second run did not wait";
    ProgramRun held = first.finish();
    ProgramRun next = second.finish();
    EXPECT_EQ(held.exit_code, 0) << held.screen;
    EXPECT_EQ(next.exit_code, 2) << next.screen;
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), queued_once);
    EXPECT_TRUE(dir.names("NETMAIL").empty());
    // The log now at the path holds the second run's lines; the first run
    // wrote on into the file it had open, renamed or not.
    EXPECT_EQ(without_stamps(dir.read("ZANDRELL.LOG"), "\r\n"),
              "Waiting for the other run in this directory to end\r\nNo Messages in Netmail\r\n");
    if (c.name == "renamed") {
      EXPECT_EQ(without_stamps(dir.read("ZANDRELL.OLD"), "\r\n"),
                "Reading Netmail Messages\r\nWriting Queue Entries.\r\n2:240/5.0 C:\\OUT\\N5.ZIP\r\n");
    }
  }
}

// A first run that hangs holds the next for ten minutes at most, told by
// a clock faketime speeds up a thousandfold (the wait then lasts about a
// second): the waiting run gives up with the fatal report, its waiting
// line in the log says why mail stopped, and nothing is touched.
TEST(RunLockEndToEnd, AWaitingRunGivesUpAfterTenMinutesUnderFaketime) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "faketime does not reach a program under Wine";
  const std::string faketime = find_on_path("faketime");
  if (faketime.empty()) GTEST_SKIP() << "faketime is not installed";
  ScratchDirectory dir;
  lay_out_one_message(dir);
  OtherRun first(dir);
  ASSERT_TRUE(first.held());
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = run_program(faketime, dir.path(), {"-f", "+0 x1000", zandrell_program()});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the faked clock was not used";
  EXPECT_EQ(run.exit_code, 3) << run.screen;
  const std::string words = "Could not take the run lock of this directory: another run of zandrell held it for 10 "
                            "minutes. See whether that run hangs; this run took nothing.";
  EXPECT_EQ(after_banner(run.screen),
            "Waiting for the other run in this directory to end\nError 60 at pgm-ctr: 112\n" + words + "\n");
  // Under cron the log is all there is: it says why the run stopped.
  EXPECT_EQ(without_stamps(dir.read("ZANDRELL.LOG"), "\r\n"),
            "Waiting for the other run in this directory to end\r\nERROR.  Error 60 at pgm-ctr: 112. " + words + "\r\n");
  EXPECT_TRUE(dir.exists("NETMAIL/5.MSG"));
  EXPECT_TRUE(dir.names("QUEUE").empty());
}

// A lock refused with "no locks" after the first try saw another run
// holding it is no proof that the file system has none: the waiting run
// ends with the fatal report and never runs beside the holder. A refusal
// at the very first try is a file system without locks: the run goes on
// unlocked, and its log says so.
TEST(RunLockEndToEnd, OnlyARefusalAtTheFirstTryRunsUnlocked) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "strace sees the Wine server's calls, not the run's";
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  // Each error's own failure number.
  const std::pair<const char*, const char*> held_cases[] = {{"ENOLCK", "Error 51"}, {"EINVAL", "Error 64"}};
  for (const auto& [error, failure] : held_cases) {
    SCOPED_TRACE(std::string(error) + " while another run holds the lock");
    ScratchDirectory dir;
    lay_out_one_message(dir);
    OtherRun first(dir);
    ASSERT_TRUE(first.held());
    ProgramRun run = run_program(strace, dir.path(), under_strace("flock", std::string("error=") + error + ":when=2+"));
    EXPECT_EQ(run.exit_code, 3) << run.screen;
    EXPECT_TRUE(after_banner(run.screen).starts_with("Waiting for the other run in this directory to end\n"))
        << run.screen;
    EXPECT_EQ(report_line(run.screen), std::string(failure) + " at pgm-ctr: 112") << run.screen;
    EXPECT_TRUE(dir.exists("NETMAIL/5.MSG"));
    EXPECT_TRUE(dir.names("QUEUE").empty());
  }
  for (const char* error : {"ENOSYS", "ENOLCK"}) {
    SCOPED_TRACE(std::string(error) + " at the first try");
    ScratchDirectory dir;
    lay_out_one_message(dir);
    ProgramRun run = run_program(strace, dir.path(), under_strace("flock", std::string("error=") + error + ":when=1"));
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    const std::string log = dir.read("ZANDRELL.LOG");
    EXPECT_TRUE(without_stamps(log, "\r\n").starts_with("This file system has no locks: running unlocked\r\n")) << log;
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), queued_once);
  }
}

// A log that is not a regular file ends the run at once: opening a FIFO
// would wait for a writer for ever. A symbolic link to a regular file is
// a log like any other.
TEST(RunLockEndToEnd, LogThatIsNotARegularFileEndsTheRunAtOnce) {
  const std::string not_regular =
      "Error 54 at pgm-ctr: 110\nCould not open the log ZANDRELL.LOG: Not a regular file. Put an ordinary file, or "
      "nothing, at that name. This report is not in the log.\n";
  struct Case {
    std::string name;
    std::function<void(const ScratchDirectory&)> make_log;
    int exit_code;
    std::string screen;
  };
  const Case cases[] = {
      {"FIFO", [](const ScratchDirectory& d) { ASSERT_EQ(::mkfifo(d.at("ZANDRELL.LOG").c_str(), 0666), 0); }, 3,
       not_regular},
      {"device", [](const ScratchDirectory& d) { fs::create_symlink("/dev/null", d.at("ZANDRELL.LOG")); }, 3,
       not_regular},
      {"directory", [](const ScratchDirectory& d) { d.make_directory("ZANDRELL.LOG"); }, 3,
       not_regular},
      {"link to a regular file",
       [](const ScratchDirectory& d) {
         d.write("LOGS/ZANDRELL.LOG", "");
         fs::create_symlink(d.at("LOGS/ZANDRELL.LOG"), d.at("ZANDRELL.LOG"));
       },
       0, ""},
  };
  // Under a time limit, so that a run that hangs fails the test; the
  // Windows program through its runner.
  std::vector<std::string> limited = {"20"};
  if (program_system() == ProgramSystem::windows) {
    const char* runner = std::getenv("ZANDRELL_TEST_RUNNER");
    std::istringstream words(runner && *runner ? runner : "wine");
    for (std::string word; words >> word;) limited.push_back(word);
  }
  limited.push_back(zandrell_program());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out_one_message(dir);
    c.make_log(dir);
    ProgramRun run = run_program("/usr/bin/timeout", dir.path(), limited);
    std::erase(run.screen, '\r');
    EXPECT_EQ(run.exit_code, c.exit_code) << run.screen;
    if (c.exit_code == 0) {
      EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), queued_once);
      EXPECT_NE(dir.read("LOGS/ZANDRELL.LOG").find("N5.ZIP"), std::string::npos);
    } else {
      EXPECT_EQ(after_banner(run.screen), c.screen);
      EXPECT_TRUE(dir.exists("NETMAIL/5.MSG"));
    }
  }
}

}  // namespace
}  // namespace zandrell::testing
