// One run at a time: a run started while another holds the run lock waits,
// before it reads or writes anything, and then does its own work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

// The run lock as another run holds it: an advisory lock on ZANDRELL.LOG
// for the POSIX program; for the Windows one the byte it locks, 2^62,
// which Wine shows POSIX processes as a record lock.
class OtherRun {
 public:
  explicit OtherRun(const ScratchDirectory& dir)
      : fd_(::open(dir.at("ZANDRELL.LOG").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (program_system() == ProgramSystem::windows) {
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = off_t{1} << 62;
      range.l_len = 1;
      held_ = ::fcntl(fd_, F_OFD_SETLK, &range) == 0;
    } else {
      held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
  }
  ~OtherRun() { ::close(fd_); }
  bool held() const { return held_; }
  // Ends the other run: its lock goes with its descriptor.
  void end() { ::close(fd_), fd_ = -1; }

 private:
  int fd_;
  bool held_ = false;
};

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
  const auto before = dir.snapshot();

  OtherRun first(dir);
  ASSERT_TRUE(first.held());
  RunningProgram second(zandrell_program(), dir.path());
  ASSERT_TRUE(second.wait_for_screen("Waiting for the other run in this directory to end", std::chrono::seconds(60)))
      << "the second run did not wait";
  // While it waits it has read and written nothing.
  EXPECT_EQ(dir.snapshot(), before);
  first.end();

  ProgramRun run = second.finish();
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  // The waiting line is unstamped, on the screen only.
  const std::string waiting = "Waiting for the other run in this directory to end\n";
  ASSERT_EQ(after_banner(run.screen).substr(0, waiting.size()), waiting);
  EXPECT_EQ(without_stamps(after_banner(run.screen).substr(waiting.size())),
            "Reading Netmail Messages\nWriting Queue Entries.\n2:240/5.0 C:\\OUT\\N5.ZIP\n2:240/7.0 C:\\OUT\\N7.ZIP\n");
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n");
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), "N T C:\\OUT\\N7.ZIP N7.ZIP K\r\n");
  EXPECT_TRUE(dir.names("NETMAIL").empty());
  EXPECT_EQ(dir.read("ZANDRELL.LOG").substr(0, earlier_log.size()), earlier_log) << "the waiting line is not logged";
  EXPECT_EQ(dir.read("ZANDRELL.LOG").find("Waiting"), std::string::npos);

  // A run that finds the lock free does not wait, and finds the work done.
  ProgramRun again = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(again.exit_code, 2) << again.screen;
  EXPECT_EQ(again.screen.find("Waiting"), std::string::npos);
}

}  // namespace
}  // namespace zandrell::testing
