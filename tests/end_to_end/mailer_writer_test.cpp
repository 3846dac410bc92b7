// On Windows a run shares the queue files it writes for reading only: a
// writer of the mailer's that has a queue file open keeps the run waiting
// until it lets go, and the two never write the file at one moment. The
// mailer here is a small Windows program (tests/windows/hold_for_writing)
// that opens the queue file, holds it, writes its entry at the end it
// found, and closes it; a run that wrote meanwhile would lose its row under
// that entry.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(MailerWriter, ARunWaitsForTheMailersWriterAndAppendsAfterIt) {
  if (program_system() != ProgramSystem::windows) GTEST_SKIP() << "POSIX has no share modes";
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP").to_node(240, 5).bytes());
  const std::string entry = "N T C:\\MAILER\\M.ZIP M.ZIP K";

  // Held for longer than a Windows program takes to start under Wine, and
  // for less than the 5 seconds a run waits.
  RunningProgram mailer(program_under_test("hold_for_writing", ""), dir.path(), {"QUEUE\\Q-00206O.005", "3000", entry});
  ASSERT_TRUE(mailer.wait_for_screen("held", std::chrono::seconds(60))) << mailer.finish().screen;
  ProgramRun run = run_program(zandrell_program(), dir.path());
  ProgramRun held = mailer.finish();

  EXPECT_EQ(held.exit_code, 0) << held.screen;
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), entry + "\r\n" + "N T C:\\F\\A.ZIP A.ZIP K\r\n");
  EXPECT_FALSE(dir.exists("NETMAIL/1.MSG"));
}

}  // namespace
}  // namespace zandrell::testing
