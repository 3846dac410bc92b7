#include <gtest/gtest.h>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

TEST(Smoke, RoadOfOneMessage) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("NETMAIL/00000012.MSG", StoredMessageBuilder{}
                                        .with_subject("C:\\OUT\\NEWS.ZIP")
                                        .to_node(240, 5)
                                        .with_text(control_line("INTL 2:240/5 2:240/1") + control_line("FLAGS IMM") + std::string(1, '\0'))
                                        .bytes());
  dir.make_directory("QUEUE");
  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "I T C:\\OUT\\NEWS.ZIP NEWS.ZIP K\r\n");
  EXPECT_FALSE(dir.exists("NETMAIL/00000012.MSG"));
  EXPECT_EQ(without_stamps(after_banner(run.screen)),
            "Reading Netmail Messages\nWriting Queue Entries.\n2:240/5.0 C:\\OUT\\NEWS.ZIP\n");
}

}  // namespace
}  // namespace zandrell::testing
