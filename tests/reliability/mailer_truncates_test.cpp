// The real program beside a mailer that sends a queue file and empties it
// in place (the same file, shorter) while the run flushes it: strace holds
// each of the run's flushes for a moment, and the test, as the mailer,
// truncates the file once the run's row stands in it. The row must stand
// in the file again before the message is deleted.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(MailerTruncates, AQueueFileEmptiedInPlaceWhileTheRunFlushesGetsTheRowAgain) {
  std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::string old = "N T C:\\MAILER\\OLD.ZIP OLD.ZIP K\r\n";
  const std::string row = "N T C:\\F\\A.ZIP A.ZIP K\r\n";
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("QUEUE/Q-00206O.005", old);
  dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP").to_node(240, 5).bytes());

  RunningProgram run(strace, dir.path(),
                     {"-f", "-qq", "-E", no_leak_check, "-E", "ZANDRELL_BATCH_THREADS=1", "-o", "/dev/null", "-e",
                      "trace=fsync,fdatasync", "-e", "inject=fsync,fdatasync:delay_enter=400000", zandrell_program()});
  // The row is written before the queue file's flush, which is held.
  bool truncated = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !truncated && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    if (dir.read("QUEUE/Q-00206O.005") != old + row) continue;
    std::filesystem::resize_file(dir.at("QUEUE/Q-00206O.005"), 0);
    truncated = true;
  }
  ProgramRun ended = run.finish();
  ASSERT_TRUE(truncated) << "the row never stood in the file\n" << ended.screen;
  EXPECT_EQ(ended.exit_code, 0) << ended.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), row);
  EXPECT_FALSE(dir.exists("NETMAIL/1.MSG"));
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
}

}  // namespace
}  // namespace zandrell::testing
