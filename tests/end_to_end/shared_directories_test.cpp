// Runs of two configurations that share the netmail or the queue directory
// (a mailer event and a cron job, each in its own current directory) go
// one after the other: each holds the lock of every directory it changes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/search_path.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

// The program under a time limit, the Windows one through its runner: a
// run that waits for ever fails the test instead of hanging it.
std::vector<std::string> limited(int seconds) {
  std::vector<std::string> words = {std::to_string(seconds)};
  if (program_system() == ProgramSystem::windows) {
    const char* runner = std::getenv("ZANDRELL_TEST_RUNNER");
    std::istringstream split(runner && *runner ? runner : "wine");
    for (std::string word; split >> word;) words.push_back(word);
  }
  words.push_back(zandrell_program());
  return words;
}

std::string attach(int k) { return "C:\\OUT\\N" + std::to_string(k) + ".ZIP"; }

void write_messages(const ScratchDirectory& root, const std::string& netmail, int count) {
  for (int k = 1; k <= count; ++k)
    root.write(netmail + "/" + std::to_string(k) + ".MSG",
               StoredMessageBuilder{}.with_subject(attach(k)).to_node(240, static_cast<std::uint16_t>(2 + k % 40))
                   .with_text(std::string(1, '\0')).bytes());
}

// How often each attach stands in the queue files of `queue`.
std::vector<int> times_queued(const ScratchDirectory& root, const std::string& queue, int count) {
  std::string all;
  for (const std::string& name : root.names(queue))
    if (name.starts_with("Q-")) all += root.read(queue + "/" + name);
  std::vector<int> times;
  for (int k = 1; k <= count; ++k) {
    int n = 0;
    for (std::size_t at = all.find(attach(k) + " "); at != std::string::npos; at = all.find(attach(k) + " ", at + 1))
      ++n;
    times.push_back(n);
  }
  return times;
}

// Two configurations, each in its own current directory, started at once
// again and again on 300 attaches: one run queues them all, the other
// finds no messages left, and each attach is queued once. Where each
// run's current directory is the other's netmail or queue directory, a
// run that held its own and waited for the other's would wait for ever
// on a run doing the same.
TEST(SharedDirectoriesEndToEnd, TwoConfigurationsRunAtOnceQueueEachAttachOnce) {
  struct Case {
    std::string name;
    std::string one_netmail, one_queue, two_netmail, two_queue;
    std::string netmail, queue;  // where the messages and the queue files are
  };
  const Case cases[] = {
      {"sharing netmail and queue", "..\\SHARED\\NETMAIL\\", "..\\SHARED\\QUEUE\\", "..\\SHARED\\NETMAIL\\",
       "..\\SHARED\\QUEUE\\", "SHARED/NETMAIL", "SHARED/QUEUE"},
      {"each one's current directory the other's netmail or queue", "..\\TWO\\", "", "", "..\\ONE\\", "TWO", "ONE"},
  };
  constexpr int attaches = 300;
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(c.name + ", round " + std::to_string(round));
      ScratchDirectory root;
      for (const char* d : {"ONE", "TWO", "SHARED/NETMAIL", "SHARED/QUEUE"}) root.make_directory(d);
      ConfigurationBuilder one, two;
      one.netmail_dir = c.one_netmail, one.queue_dir = c.one_queue;
      two.netmail_dir = c.two_netmail, two.queue_dir = c.two_queue;
      root.write("ONE/ZANDRELL.CFG", one.text());
      root.write("TWO/ZANDRELL.CFG", two.text());
      write_messages(root, c.netmail, attaches);

      auto first = std::make_unique<RunningProgram>("/usr/bin/timeout", root.at("ONE"), limited(120));
      auto second = std::make_unique<RunningProgram>("/usr/bin/timeout", root.at("TWO"), limited(120));
      ProgramRun a = first->finish(), b = second->finish();
      std::vector<int> exits = {a.exit_code, b.exit_code};
      std::sort(exits.begin(), exits.end());
      EXPECT_EQ(exits, (std::vector<int>{0, 2})) << a.screen << "\n----\n" << b.screen;
      EXPECT_EQ(times_queued(root, c.queue, attaches), std::vector<int>(attaches, 1));
      std::vector<std::string> left = root.names(c.netmail);
      EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.ends_with(".MSG"); }), 0);
    }
  }
}

// A directory's lock as another process holds it.
class OtherRunIn {
 public:
  explicit OtherRunIn(const fs::path& directory)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherRunIn() { end(); }
  bool held() const { return held_; }
  void end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A run whose netmail or queue directory another run holds waits for it,
// naming it as its setting does, and gives up after ten minutes (under
// faketime a thousand times as fast) with the fatal report, nothing
// touched. The lock is on the directory the setting leads to, whatever
// text names it, and a directory named twice is waited for once. Once the
// other run has ended, the run does its work without waiting: a
// directory named twice, or the current one named again, is locked once.
TEST(SharedDirectoriesEndToEnd, ARunWaitsForASharedDirectoryAndGivesUpAfterTenMinutes) {
  if (program_system() == ProgramSystem::windows)
    GTEST_SKIP() << "faketime does not reach a program under Wine, nor a POSIX lock its named mutex";
  const std::string faketime = find_on_path("faketime");
  if (faketime.empty()) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    std::string name;
    std::string netmail, queue;
    std::string held;      // the directory another run holds
    std::string queued;    // where the queue files go
  };
  const Case cases[] = {
      {"netmail directory", "..\\SHARED\\NETMAIL\\", "..\\SHARED\\QUEUE\\", "SHARED/NETMAIL", "SHARED/QUEUE"},
      {"queue directory", "..\\SHARED\\NETMAIL\\", "..\\SHARED\\QUEUE\\", "SHARED/QUEUE", "SHARED/QUEUE"},
      {"one directory named twice", "..\\SHARED\\NETMAIL\\", "..\\SHARED\\..\\SHARED\\NETMAIL\\", "SHARED/NETMAIL",
       "SHARED/NETMAIL"},
      {"a link to it, the queue the current directory", "LINK\\", ".\\", "SHARED/NETMAIL", "RUN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory root;
    for (const char* d : {"RUN", "SHARED/NETMAIL", "SHARED/QUEUE"}) root.make_directory(d);
    fs::create_directory_symlink("../SHARED/NETMAIL", root.at("RUN/LINK"));
    ConfigurationBuilder configuration;
    configuration.netmail_dir = c.netmail, configuration.queue_dir = c.queue;
    root.write("RUN/ZANDRELL.CFG", configuration.text());
    write_messages(root, "SHARED/NETMAIL", 1);
    const std::string held = c.held == "SHARED/QUEUE" ? c.queue : c.netmail;
    const std::string named = "Waiting for the other run in " + held + " to end";
    const std::string gave_up = "Error 60 at pgm-ctr: 112";
    const std::string words_of_it = "Could not take the run lock: another run of zandrell held the directory " + held +
                                    " for 10 minutes. See whether that run hangs; this run took nothing.";

    OtherRunIn other(root.at(c.held));
    ASSERT_TRUE(other.held());
    std::vector<std::string> words = {"-f", "+0 x1000", "/usr/bin/timeout"};
    for (const std::string& w : limited(60)) words.push_back(w);
    ProgramRun run = run_program(faketime, root.at("RUN"), words);
    EXPECT_EQ(run.exit_code, 3) << run.screen;
    EXPECT_EQ(after_banner(run.screen), named + "\n" + gave_up + "\n" + words_of_it + "\n");
    EXPECT_EQ(without_stamps(root.read("RUN/ZANDRELL.LOG"), "\r\n"),
              named + "\r\nERROR.  " + gave_up + ". " + words_of_it + "\r\n");
    EXPECT_TRUE(root.exists("SHARED/NETMAIL/1.MSG"));
    EXPECT_EQ(times_queued(root, c.queued, 1), std::vector<int>{0});

    other.end();
    ProgramRun next = run_program("/usr/bin/timeout", root.at("RUN"), limited(60));
    EXPECT_EQ(next.exit_code, 0) << next.screen;
    EXPECT_EQ(next.screen.find("Waiting"), std::string::npos) << next.screen;
    EXPECT_EQ(times_queued(root, c.queued, 1), std::vector<int>{1});
    EXPECT_FALSE(root.exists("SHARED/NETMAIL/1.MSG"));
  }
}

}  // namespace
}  // namespace zandrell::testing
