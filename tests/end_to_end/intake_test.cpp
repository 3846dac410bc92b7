// The netmail intake as the sysop meets it: the real program on a real
// netmail directory.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>

#include "support/configuration_builder.h"
#include "support/golded_messages.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;
const std::string CR = "\r", NUL(1, '\0');

struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  friend bool operator==(const FileState&, const FileState&) = default;
};

class IntakeRun : public ::testing::Test {
 protected:
  IntakeRun() { dir.make_directory("QUEUE"); }

  // A message dated an hour back, so that any write to it would show.
  void put(const std::string& name, const StoredMessageBuilder& message) {
    dir.write("NETMAIL/" + name, message.bytes());
    fs::last_write_time(dir.at("NETMAIL/" + name), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  static StoredMessageBuilder attach(std::string subject, std::uint16_t node = 5) {
    StoredMessageBuilder message;
    message.with_subject(subject).to_node(240, node).with_text(NUL);
    return message;
  }
  std::map<std::string, FileState> netmail() const {
    std::map<std::string, FileState> files;
    for (const std::string& name : dir.names("NETMAIL"))
      files[name] = {dir.read("NETMAIL/" + name), fs::last_write_time(dir.at("NETMAIL/" + name))};
    return files;
  }
  ProgramRun run() {
    dir.write("ZANDRELL.CFG", config.text());
    return run_program(zandrell_program(), dir.path());
  }
  // The progress lines of the run, stamps cut off.
  static std::string lines(const ProgramRun& run) { return without_stamps(after_banner(run.screen)); }

  ScratchDirectory dir;
  ConfigurationBuilder config;
};

TEST_F(IntakeRun, TakesOnlyLocalUnsentFileAttachesWithEmptyBodies) {
  put("1.MSG", attach("c:\\out\\a.zip"));
  put("2.MSG", attach("C:\\OUT\\SENT.ZIP").with_attributes(local_attach | sent_bit));
  put("3.MSG", attach("C:\\OUT\\FAR.ZIP").with_attributes(file_attached_bit));
  put("4.MSG", attach("PLAIN NETMAIL").with_attributes(local_bit));
  put("5.MSG", attach("C:\\OUT\\BODY.ZIP").with_text(control_line("INTL 2:240/5 2:240/1") + "Here it comes." + CR + NUL));
  put("6.MSG", attach("C:\\OUT\\P.ZIP", 1).with_text(control_line("INTL 2:240/1 2:240/5") + control_line("TOPT 7") + NUL));
  put("7.MSG", attach("C:\\OUT\\MINE.ZIP", 1).with_text(control_line("INTL 2:240/1 2:240/5") + NUL));
  std::map<std::string, FileState> before = netmail();

  ProgramRun result = run();
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(dir.names("QUEUE"), (std::vector<std::string>{"Q-00206O.005", "Q-POINT.007"}));
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\A.ZIP A.ZIP K\r\n");
  EXPECT_EQ(dir.read("QUEUE/Q-POINT.007"), "N T C:\\OUT\\P.ZIP P.ZIP K\r\n");
  before.erase("1.MSG"), before.erase("6.MSG");
  EXPECT_EQ(netmail(), before) << "only the two taken messages are gone, the rest untouched";
  EXPECT_EQ(lines(result),
            "Reading Netmail Messages\nWriting Queue Entries.\n"
            "2:240/5.0 C:\\OUT\\A.ZIP\n2:240/1.7 C:\\OUT\\P.ZIP\n");
}

TEST_F(IntakeRun, NonLocalMessagesTakenWhenLineSixIsY) {
  put("1.MSG", attach("C:\\OUT\\FAR.ZIP").with_attributes(file_attached_bit));
  put("2.MSG", attach("C:\\OUT\\SENT.ZIP").with_attributes(file_attached_bit | sent_bit));
  std::map<std::string, FileState> before = netmail();

  config.include_non_local = "y";  // only "Y" counts
  ProgramRun result = run();
  EXPECT_EQ(result.exit_code, 1) << result.screen;
  EXPECT_EQ(netmail(), before);

  config.include_non_local = "Y";
  result = run();
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\FAR.ZIP FAR.ZIP K\r\n");
  before.erase("1.MSG");
  EXPECT_EQ(netmail(), before);
}

TEST_F(IntakeRun, NothingTakenLeavesEveryFileAsItWas) {
  put("1.MSG", attach("C:\\OUT\\SENT.ZIP").with_attributes(local_attach | sent_bit));
  put("2.MSG", attach("C:\\OUT\\ABC.ZIP").with_text(control_line("FLAGS IMM") + "ABC" + CR));
  put("3.MSG", attach("C:\\OUT\\MINE.ZIP", 1).with_text(control_line("INTL 2:240/1 2:240/5") + NUL));
  put("4.MSG", attach("C:\\OUT\\OTHER.ZIP", 9).with_text(control_line("TOPT 3") + NUL));
  std::map<std::string, FileState> before = netmail();

  ProgramRun result = run();
  EXPECT_EQ(result.exit_code, 1) << result.screen;
  EXPECT_EQ(lines(result), "Reading Netmail Messages\nNo Messages to Process\n");
  EXPECT_EQ(netmail(), before);
  EXPECT_TRUE(dir.names("QUEUE").empty());
}

TEST_F(IntakeRun, MessagesItCannotHandleAreReportedAndTheRunGoesOn) {
  config.netmail_dir = "netmail\\";
  dir.write("NETMAIL/1.msg", std::string(187, '\0'));
  put("2.msg", attach("C:\\OUT\\LOCKED.ZIP"));
  fs::permissions(dir.at("NETMAIL/2.msg"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  put("3.msg", attach("C:\\OUT\\POINT.ZIP", 1).with_text(control_line("TOPT 12345678901") + NUL));
  put("4.msg", attach("C:\\OUT\\GOOD.ZIP"));
  std::map<std::string, FileState> before = netmail();
  const std::string errors =
      "ERROR.  BAD MESSAGE NETMAIL\\1.MSG\n"
      "ERROR.  CANNOT DELETE NETMAIL\\2.MSG\n"
      "ERROR.  CANNOT QUEUE NETMAIL\\3.MSG\n";

  ProgramRun result = run();
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(lines(result), "Reading Netmail Messages\n" + errors +
                               "Writing Queue Entries.\n2:240/5.0 C:\\OUT\\GOOD.ZIP\n");
  // The log holds the same lines, each stamped.
  const std::string log = dir.read("ZANDRELL.LOG");
  EXPECT_TRUE(std::regex_match(log, std::regex("(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\r\n]*\r\n)*"))) << log;
  EXPECT_EQ(without_stamps(log, "\r\n"), std::regex_replace(lines(result), std::regex("\n"), "\r\n"));
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\GOOD.ZIP GOOD.ZIP K\r\n");
  before.erase("4.msg");
  EXPECT_EQ(netmail(), before);

  // The same three again, alone: reported again, nothing taken.
  fs::remove(dir.at("ZANDRELL.LOG"));
  result = run();
  EXPECT_EQ(result.exit_code, 1) << result.screen;
  EXPECT_EQ(lines(result), "Reading Netmail Messages\n" + errors + "No Messages to Process\n");
  EXPECT_EQ(netmail(), before);
}

// "Send via ZoneGate" in GoldED+: the header names the gate 2:2/3, the INTL
// line the addressee 3:633/280, whose queue file gets the entry.
TEST_F(IntakeRun, AZoneGatesMessageIsQueuedForItsDestination) {
  put("1.MSG", golded_zone_gate_attach());
  ProgramRun result = run();
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_EQ(lines(result),
            "Reading Netmail Messages\nWriting Queue Entries.\n3:633/280.0" + std::string(13, ' ') + "C:\\FILES\\NODELIST.ZIP\n");
  EXPECT_EQ(dir.names("QUEUE"), std::vector<std::string>{"Q-0030HL.07S"});
  EXPECT_EQ(dir.read("QUEUE/Q-0030HL.07S"), "N T C:\\FILES\\NODELIST.ZIP NODELIST.ZIP K\r\n");
  EXPECT_TRUE(netmail().empty());
}

}  // namespace
}  // namespace zandrell::testing
