// A path holding a NUL byte names no file on either system: the system
// would take it only up to the NUL, and so write somewhere else.

#include <gtest/gtest.h>

#include <string>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(NulPath, AQueueDirectoryHoldingANulIsAFailureAndNothingIsLost) {
  ScratchDirectory dir;
  ConfigurationBuilder config;
  config.queue_dir = std::string("QUEUE\0X\\", 8);  // taken up to the NUL: QUEUE, a directory
  dir.write("ZANDRELL.CFG", config.text());
  dir.make_directory("QUEUE");
  const std::string message = StoredMessageBuilder{}.with_subject("C:\\OUT\\A.ZIP").to_node(240, 5).bytes();
  dir.write("NETMAIL/1.MSG", message);

  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.screen;
  EXPECT_EQ(report_line(run.screen), "Error 64 at pgm-ctr: 150") << run.screen;
  EXPECT_EQ(dir.read("NETMAIL/1.MSG"), message);
  EXPECT_TRUE(dir.names("QUEUE").empty());
}

}  // namespace
}  // namespace zandrell::testing
