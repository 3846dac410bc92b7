// The real zrsetup on real files, and zandrell reading what it wrote.

#include <gtest/gtest.h>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(ZrsetupProgram, WritesTheFileZandrellRuns) {
  ScratchDirectory dir;
  for (const char* d : {"NETMAIL", "QUEUE", "TICIN", "TICOUT"}) dir.make_directory(d);
  ProgramRun setup = run_program(zrsetup_program(), dir.path(),
                                 {"--first-line", "Zandrell test system", "--netmail", "NETMAIL", "--queue", "QUEUE\\",
                                  "--source=TICIN", "--target", "TICOUT", "--non-local", "N", "--address", "2:240/1"});
  ASSERT_EQ(setup.exit_code, 0) << setup.screen;
  EXPECT_EQ(setup.screen, "ZANDRELL.CFG written.\n");
  // Byte for byte the file a sysop would have written by hand.
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), ConfigurationBuilder{}.text());
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"NETMAIL", "QUEUE", "TICIN", "TICOUT", "ZANDRELL.CFG"}));

  dir.write("NETMAIL/00000012.MSG", StoredMessageBuilder{}
                                        .with_subject("C:\\OUT\\NEWS.ZIP")
                                        .to_node(240, 5)
                                        .with_text(control_line("INTL 2:240/5 2:240/1") + control_line("FLAGS IMM"))
                                        .bytes());
  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "I T C:\\OUT\\NEWS.ZIP NEWS.ZIP K\r\n");
}

TEST(ZrsetupProgram, ChecksAndShowsAnExistingFile) {
  ScratchDirectory dir;
  for (const char* d : {"NETMAIL", "QUEUE", "TICIN", "TICOUT"}) dir.make_directory(d);
  ConfigurationBuilder file;
  file.queue_dir = "QUEUE";
  file.own(4, "2", "70000", "1");
  dir.write("ZANDRELL.CFG", file.text());

  ProgramRun check = run_program(zrsetup_program(), dir.path(), {"--check"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(check.screen,
            "ZANDRELL.CFG line 3 (queue directory): \"QUEUE\" does not end in \"\\\" or \"/\"\n"
            "ZANDRELL.CFG line 21 (address 4 net): \"70000\" is outside -32768 to 32767\n");
  // zandrell indeed fails on it.
  EXPECT_EQ(run_program(zandrell_program(), dir.path()).exit_code, 3);

  ProgramRun show = run_program(zrsetup_program(), dir.path(), {"--show"});
  EXPECT_EQ(show.exit_code, 0);
  EXPECT_NE(show.screen.find("3      queue directory            QUEUE\n"), std::string::npos) << show.screen;
  EXPECT_NE(show.screen.find("20-22  address 4                  2:70000/1\n"), std::string::npos) << show.screen;

  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  check = run_program(zrsetup_program(), dir.path(), {"--check"});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.screen, "ZANDRELL.CFG: no problems found.\n");
}

TEST(ZrsetupProgram, WithoutATerminalItAsksNothing) {
  ScratchDirectory dir;
  ProgramRun run = run_program(zrsetup_program(), dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.screen.find("standard input is not a terminal"), std::string::npos) << run.screen;
  EXPECT_TRUE(dir.names().empty());

  ProgramRun help = run_program(zrsetup_program(), dir.path(), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.screen.find("--address ZONE:NET/NODE"), std::string::npos) << help.screen;
}

}  // namespace
}  // namespace zandrell::testing
