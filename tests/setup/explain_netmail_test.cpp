#include "setup/explain_netmail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "config/read_settings.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/golded_messages.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

const std::string NUL(1, '\0');

StoredMessageBuilder attach(std::string subject, std::uint16_t node, std::string text,
                            std::uint16_t attributes = local_attach) {
  return StoredMessageBuilder{}.with_subject(subject).to_node(240, node).with_attributes(attributes).with_text(text);
}

std::string intl(int node) { return control_line("INTL 2:240/" + std::to_string(node) + " 2:240/1"); }

// A tree with a message for every rule, and the line each one must get.
struct Tree {
  ScratchDirectory dir;
  std::vector<std::pair<std::string, std::string>> expected;

  Tree() {
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(3, "2", "240", "9").text());
    dir.write("TICIN/FILE0001.TIC", "Area TEST\r\n");
    dir.make_directory("QUEUE");
    dir.make_directory("NETMAIL");
    dir.make_directory("TICOUT");
    add("1.MSG", attach("C:\\OUT\\NEWS.ZIP", 5, intl(5) + control_line("FLAGS IMM") + NUL),
        "to 2:240/5.0, QUEUE\\Q-00206O.005: I T C:\\OUT\\NEWS.ZIP NEWS.ZIP K");
    add("2.MSG", attach("C:\\A.ZIP C:\\TIC\\FILE0001.TIC C:\\TIC\\NOSUCH01.TIC", 7, intl(7) + NUL,
                        local_attach | crash_bit),
        "to 2:240/7.0, QUEUE\\Q-00206O.007: C T C:\\A.ZIP A.ZIP K | C T TICOUT\\FILE0001.TIC FILE0001.TIC K "
        "(copied from TICIN\\FILE0001.TIC) | C T TICOUT\\NOSUCH01.TIC NOSUCH01.TIC K "
        "(ERROR.  CANNOT LOCATE TICIN\\NOSUCH01.TIC)");
    add("3.MSG", attach("C:\\A.ZIP", 1, intl(1) + control_line("TOPT 4") + NUL),
        "to 2:240/1.4, QUEUE\\Q-POINT.004: N T C:\\A.ZIP A.ZIP K");
    add("4.MSG", attach("Hello", 5, intl(5), local_bit), "stays: not a file attach");
    add("5.MSG", attach("C:\\A.ZIP", 5, intl(5), local_attach | sent_bit), "stays: already sent");
    add("6.MSG", attach("C:\\A.ZIP", 5, intl(5), file_attached_bit), "stays: not local (line 6 is not Y)");
    add("7.MSG", attach("C:\\A.ZIP", 5, intl(5) + "\nOK!\r"), "stays: the body is not empty: line 2 has 4 characters: \"OK!\"");
    add("8.MSG", attach("C:\\A.ZIP", 5, "Hello\r"), "stays: the text is not empty: 6 bytes and no control line");
    add("9.MSG", attach("C:\\A.ZIP", 9, intl(9)), "stays: addressed to our own address 2:240/9");
    add("10.MSG", attach("C:\\A.ZIP", 5, intl(5) + control_line("TOPT 4")),
        "stays: a point of a node other than our main address");
    add("11.MSG", attach("C:\\A.ZIP", 5, control_line("INTL 9E9:240/5 2:240/1")),
        "stays: a zone or point number beyond 32 bits (ERROR.  CANNOT QUEUE)");
    add("12.MSG", std::string(100, 'x'), "stays: shorter than a message header (100 bytes; ERROR.  BAD MESSAGE)");
    add("13.MSG", attach("C:\\A.ZIP", 5, control_line("INTL 50000:240/5 2:240/1")),
        "stays: its destination 50000:240/5.0 does not fit a queue file name (ERROR.  CANNOT QUEUE)");
    add("14.MSG", attach("C:\\A.ZIP", 6, intl(6)),
        "stays: read-only, so it could not be deleted once queued (ERROR.  CANNOT DELETE)");
    ::chmod(dir.at("NETMAIL/14.MSG").c_str(), 0444);
    add("15.MSG", attach("C:\\A.ZIP\r\nN T C:\\B.ZIP", 5, intl(5) + NUL),
        "stays: its subject holds the control byte 0x0D (ERROR.  BAD MESSAGE)");
    add("16.MSG", attach("C:\\A.ZIP", 5, intl(5) + "Hi\r\rhere are the files\r" + NUL),
        "stays: the body is not empty: line 4 has 19 characters: \"here are the files\"");
    add("17.MSG", attach("C:\\A.ZIP", 5, "").bytes().substr(0, 189),
        "stays: shorter than a message header (189 bytes; ERROR.  BAD MESSAGE)");
    // The letter keeps it before the zone no queue file could name.
    add("18.MSG", attach("C:\\A.ZIP", 5, control_line("INTL 9D9999:240/5 2:240/1") + "\r\nHello there\r\n" + NUL),
        "stays: the body is not empty: line 3 has 12 characters: \"Hello there\"");
    // A POSIX name holding a "\\", beside the directory its path would lead
    // into.
    dir.write("NETMAIL/19/X.MSG", attach("C:\\B.ZIP", 5, intl(5) + NUL).bytes());
    add("19\\X.MSG", attach("C:\\A.ZIP", 5, intl(5) + NUL),
        "stays: its name holds a \"\\\", so the path made of it would name another file (ERROR.  BAD MESSAGE)");
    add("20\r\nFAKE LINE\x1B[2J.MSG", "", "stays: shorter than a message header (0 bytes; ERROR.  BAD MESSAGE)");
    add("21.MSG", golded_zone_gate_attach(),
        "to 3:633/280.0, QUEUE\\Q-0030HL.07S: N T C:\\FILES\\NODELIST.ZIP NODELIST.ZIP K");
    add("22.MSG", golded_attach_with_template(), "stays: the body is not empty: line 5 has 13 characters: \"Hello Sysop!\"");
    // The letter's line as stored, its control bytes shown as "?" and cut
    // after 60 bytes.
    add("23.MSG",
        attach("C:\\A.ZIP", 5,
               intl(5) + "\r\nDear Sysop,\x1B[2J the files you asked for are here, with the rest of them\r\n" + NUL),
        "stays: the body is not empty: line 3 has 72 characters: "
        "\"Dear Sysop,?[2J the files you asked for are here, with the r\"...");
  }

  void add(std::string name, const StoredMessageBuilder& message, std::string line) {
    add(std::move(name), message.bytes(), std::move(line));
  }
  // The line shows each control byte of the name as "?".
  void add(std::string name, std::string bytes, std::string line) {
    std::ofstream(netmail(name), std::ios::binary) << bytes;
    std::string shown = name;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    expected.emplace_back(name, shown + ": " + line);
  }
  // The file `name` of the netmail directory, a "\\" in it a byte of the name.
  std::filesystem::path netmail(const std::string& name) const { return dir.path() / "NETMAIL" / name; }
};

TEST(ExplainNetmail, SaysWhatARunWouldDoAndChangesNothing) {
  Tree tree;
  auto before = tree.dir.snapshot();
  auto platform = make_system_platform({}, tree.dir.path().string());
  std::vector<std::string> lines = explain_netmail(*platform, read_settings(*platform)).lines;

  ASSERT_EQ(lines.size(), tree.expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], tree.expected[i].second);
  EXPECT_EQ(tree.dir.snapshot(), before);
}

// A real run then takes exactly the messages the explanation sent to the
// queue, and writes the entries it showed.
TEST(ExplainNetmail, ARealRunTakesExactlyWhatItSaid) {
  Tree tree;
  auto platform = make_system_platform({}, tree.dir.path().string());
  std::vector<std::string> lines = explain_netmail(*platform, read_settings(*platform)).lines;
  ProgramRun run = run_program(zandrell_program(), tree.dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& name = tree.expected[i].first;
    bool queued = lines[i].find(": to ") != std::string::npos;
    EXPECT_EQ(std::filesystem::exists(tree.netmail(name)), !queued) << lines[i];
  }
  EXPECT_EQ(tree.dir.read("QUEUE/Q-00206O.005"), "I T C:\\OUT\\NEWS.ZIP NEWS.ZIP K\r\n");
  EXPECT_EQ(tree.dir.read("QUEUE/Q-POINT.004"), "N T C:\\A.ZIP A.ZIP K\r\n");
  EXPECT_TRUE(tree.dir.exists("NETMAIL/19/X.MSG"));
  EXPECT_EQ(tree.dir.read("QUEUE/Q-0030HL.07S"), "N T C:\\FILES\\NODELIST.ZIP NODELIST.ZIP K\r\n");
  EXPECT_EQ(tree.dir.read("QUEUE/Q-00206O.007"),
            "C T C:\\A.ZIP A.ZIP K\r\nC T TICOUT\\FILE0001.TIC FILE0001.TIC K\r\n"
            "C T TICOUT\\NOSUCH01.TIC NOSUCH01.TIC K\r\n");
}

// The sysop's view: zrsetup --explain prints the same lines, and leaves the
// tree exactly as it was.
TEST(ExplainNetmail, ZrsetupExplainPrintsOneLinePerMessage) {
  Tree tree;
  auto before = tree.dir.snapshot();
  ProgramRun run = run_program(zrsetup_program(), tree.dir.path(), {"--explain"});
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  std::string expected;
  for (const auto& [name, line] : tree.expected) expected += line + "\n";
  EXPECT_EQ(run.screen, expected);
  EXPECT_EQ(tree.dir.snapshot(), before);
}

TEST(ExplainNetmail, ZrsetupExplainWithoutAConfiguration) {
  ScratchDirectory dir;
  ProgramRun run = run_program(zrsetup_program(), dir.path(), {"--explain"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.screen, "zrsetup: there is no ZANDRELL.CFG in this directory\n");
}

}  // namespace
}  // namespace zandrell::testing
