// A run that cannot write its queue ends with the fatal error report and
// keeps every message, so that the next run queues each attach once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

struct Netmail {
  const char* name;
  std::string bytes;
};

std::vector<Netmail> three_messages() {
  return {
      {"00000001.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP C:\\IN\\AB12CD34.TIC").to_node(240, 5).bytes()},
      {"00000002.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, 7).bytes()},
      {"00000003.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\C.ZIP").to_node(240, 5).bytes()},
  };
}

const char* const expected_005 = "N T C:\\F\\A.ZIP A.ZIP K\r\nN T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\n"
                                 "N T C:\\F\\C.ZIP C.ZIP K\r\n";
const char* const expected_007 = "N T C:\\F\\B.ZIP B.ZIP K\r\n";

TEST(QueueFaults, QueueThatCannotBeWrittenIsFatalKeepsEveryMessageAndTheRerunQueuesEachOnce) {
  struct Case {
    const char* name;
    const char* report;
    bool make_queue;  // else the queue directory is missing
  };
  const Case cases[] = {
      {"missing queue directory", "Error 76 at pgm-ctr: 150\n", false},
      {"read-only queue file", "Error 75 at pgm-ctr: 150\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    for (const Netmail& m : three_messages()) dir.write(std::string("NETMAIL/") + m.name, m.bytes);
    dir.write("TICIN/AB12CD34.TIC", "tic");
    dir.make_directory("TICOUT");
    if (c.make_queue) {
      dir.write("QUEUE/Q-00206O.005", "");
      fs::permissions(dir.at("QUEUE/Q-00206O.005"), fs::perms::all, fs::perm_options::remove);
      fs::permissions(dir.at("QUEUE/Q-00206O.005"), fs::perms::owner_read, fs::perm_options::add);
    }

    ProgramRun failed = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(failed.exit_code, 3) << failed.screen;
    ASSERT_GE(failed.screen.size(), std::string(c.report).size());
    EXPECT_EQ(failed.screen.substr(failed.screen.size() - std::string(c.report).size()), c.report) << failed.screen;
    for (const Netmail& m : three_messages())
      EXPECT_EQ(dir.read(std::string("NETMAIL/") + m.name), m.bytes) << m.name << " is kept";

    if (c.make_queue)
      fs::permissions(dir.at("QUEUE/Q-00206O.005"), fs::perms::owner_write, fs::perm_options::add);
    else
      dir.make_directory("QUEUE");
    ProgramRun rerun = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(rerun.exit_code, 0) << rerun.screen;
    EXPECT_EQ(dir.names("NETMAIL"), std::vector<std::string>{});
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), expected_005);
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), expected_007);
    EXPECT_EQ(dir.read("TICOUT/AB12CD34.TIC"), "tic");
  }
}

}  // namespace
}  // namespace zandrell::testing
