// Netmail from elsewhere (line 6 = Y takes messages without the Local bit):
// whatever bytes its subject and text hold, nothing but printable bytes of
// a subject reaches a queue line, the log or the screen, no queue file
// gains a line of its own, and no letter is deleted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

const std::string NUL(1, '\0');
const std::string intl = control_line("INTL 2:240/5 2:240/9");
const std::string earlier_entry = "N T C:\\OUT\\OLD.ZIP OLD.ZIP K\r\n";

class UntrustedNetmail : public ::testing::Test {
 protected:
  UntrustedNetmail() {
    ConfigurationBuilder config;
    config.include_non_local = "Y";
    dir.write("ZANDRELL.CFG", config.text());
    // The destination's queue file already holds a line, and ends in an
    // end-of-file mark that the next append overwrites.
    dir.write("QUEUE/Q-00206O.005", earlier_entry + "\x1A");
    dir.make_directory("TICOUT");
  }
  void put(std::string_view subject, std::string text = intl + NUL, std::uint16_t node = 5) const {
    dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}
                                   .with_subject(subject)
                                   .to_node(240, node)
                                   .with_attributes(file_attached_bit)
                                   .with_text(text)
                                   .bytes());
  }
  ProgramRun run() const { return run_program(zandrell_program(), dir.path()); }
  // Every file but the log: the messages, the queue and the TIC directories.
  std::vector<std::pair<std::string, std::string>> files() const {
    auto all = dir.snapshot();
    std::erase_if(all, [](const auto& file) { return file.first == "ZANDRELL.LOG"; });
    return all;
  }

  ScratchDirectory dir;
};

// The bytes below 0x20 other than CR and LF, and 0x7F.
bool holds_control_bytes(const std::string& text) {
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') || c == '\x7F') return true;
  return false;
}

TEST_F(UntrustedNetmail, ASubjectWithAControlByteStaysWithItsErrorLine) {
  struct Case {
    const char* name;
    std::string subject;
  };
  const Case cases[] = {
      {"CR LF and a line of its own", "C:\\OUT\\A.ZIP\r\nN T C:\\SECRET\\KEYS.ZIP KEYS.ZIP K"},
      {"LF alone", "C:\\OUT\\A.ZIP\nH T C:\\SECRET\\KEYS.ZIP KEYS.ZIP K"},
      {"0x1A", "C:\\OUT\\A.ZIP\x1A"},
      {"ESC sequences for the screen", "\x1B[2J\x1B[31mC:\\OUT\\A.ZIP"},
      {"0x7F", "C:\\OUT\\A\x7F.ZIP"},
      {"a tab", "C:\\OUT\\A.ZIP\tC:\\OUT\\B.ZIP"},
  };
  for (const Case& c : cases) {
    put(c.subject);
    auto before = files();
    ProgramRun r = run();
    EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.screen;
    EXPECT_EQ(without_stamps(after_banner(r.screen)),
              "Reading Netmail Messages\nERROR.  BAD MESSAGE NETMAIL\\1.MSG\nNo Messages to Process\n")
        << c.name;
    EXPECT_FALSE(holds_control_bytes(r.raw_screen)) << c.name;
    EXPECT_FALSE(holds_control_bytes(dir.read("ZANDRELL.LOG"))) << c.name;
    EXPECT_EQ(files(), before) << c.name << ": the message and every queue file stay as they were";
  }
}

// What follows the subject's NUL is not part of it: not a TIC name here, so
// no file is copied into the target directory; the entry names the path
// before the NUL, as a sysop reading the subject sees it.
TEST_F(UntrustedNetmail, TextAfterTheNulOfATicNameIsNotPartOfIt) {
  put(std::string("C:\\IN\\PASSWD\0X.TIC", 18));
  dir.write("TICIN/PASSWD", "the source directory's PASSWD\n");
  dir.write("TICOUT/PASSWD", "the target directory's PASSWD\n");
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("TICOUT/PASSWD"), "the target directory's PASSWD\n");
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{"PASSWD"});
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), earlier_entry + "N T C:\\IN\\PASSWD PASSWD K\r\n");
  EXPECT_EQ(without_stamps(after_banner(r.screen)),
            "Reading Netmail Messages\nWriting Queue Entries.\n2:240/5.0 C:\\IN\\PASSWD\n");
}

// A letter anywhere in the text keeps the message, whatever its first line.
TEST_F(UntrustedNetmail, ALetterAfterAShortFirstLineStays) {
  for (std::string text : {intl + "Hi\r\rhere are the files\r" + NUL, intl + "\r\nHere they are.\r\n" + NUL,
                           intl + "OK\r" + control_line("Via 2:240/9") + "Sent on, thanks.\r" + NUL}) {
    put("C:\\OUT\\A.ZIP", text);
    auto before = files();
    ProgramRun r = run();
    EXPECT_EQ(r.exit_code, 1) << r.screen;
    EXPECT_EQ(without_stamps(after_banner(r.screen)), "Reading Netmail Messages\nNo Messages to Process\n");
    EXPECT_EQ(files(), before);
  }
}

// A destination no queue file can name is refused as its message is read:
// a run that took nothing says so and ends with exit code 1.
TEST_F(UntrustedNetmail, ADestinationWithoutAQueueNameIsReportedAsItIsRead) {
  put("C:\\OUT\\A.ZIP", control_line("INTL 50000:240/5 2:240/9") + NUL);
  dir.write("NETMAIL/2.MSG", StoredMessageBuilder{}
                                 .with_subject("C:\\OUT\\B.ZIP")
                                 .to_node(240, 46656)
                                 .with_attributes(file_attached_bit)
                                 .with_text(control_line("INTL 2:240/46656 2:240/9") + NUL)
                                 .bytes());
  auto before = files();
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 1) << r.screen;
  EXPECT_EQ(without_stamps(after_banner(r.screen)),
            "Reading Netmail Messages\nERROR.  CANNOT QUEUE NETMAIL\\1.MSG\nERROR.  CANNOT QUEUE NETMAIL\\2.MSG\n"
            "No Messages to Process\n");
  EXPECT_EQ(files(), before);
}

// A file name may hold any byte but "/" and NUL on POSIX: its control
// bytes are shown as "?", so its line stays one stamped line, and no escape
// sequence reaches the screen or the log. The file is handled as any other
// (here one too short to be a message).
TEST_F(UntrustedNetmail, AFileNameWithControlBytesGetsOneStampedLine) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "a Windows file name holds no control byte";
  const std::string name = "9\r\nFAKE LINE\x1B[2J.MSG";
  dir.make_directory("NETMAIL");
  std::ofstream(dir.path() / "NETMAIL" / name, std::ios::binary).flush();
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 1) << r.screen;
  EXPECT_EQ(without_stamps(after_banner(r.screen)),
            "Reading Netmail Messages\nERROR.  BAD MESSAGE NETMAIL\\9??FAKE LINE?[2J.MSG\nNo Messages to Process\n");
  const std::string log = dir.read("ZANDRELL.LOG");
  EXPECT_TRUE(std::regex_match(log, std::regex("(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\r\n]*\r\n){3}"))) << log;
  EXPECT_NE(log.find("ERROR.  BAD MESSAGE NETMAIL\\9??FAKE LINE?[2J.MSG\r\n"), std::string::npos) << log;
  EXPECT_FALSE(holds_control_bytes(r.raw_screen)) << r.raw_screen;
  EXPECT_FALSE(holds_control_bytes(log)) << log;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "NETMAIL" / name));
}

// A "\\" in a POSIX name is a byte of that name: 14\\X.MSG is not the file
// X.MSG of the directory 14 beside it. Such a message stays, reported, and
// the file its path would have named is never touched.
TEST_F(UntrustedNetmail, ABackslashInAFileNameNamesNoOtherFile) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "a Windows file name holds no \"\\\"";
  const std::string message = StoredMessageBuilder{}
                                  .with_subject("C:\\OUT\\A.ZIP")
                                  .to_node(240, 5)
                                  .with_attributes(file_attached_bit)
                                  .with_text(intl + NUL)
                                  .bytes();
  dir.write("NETMAIL/14/X.MSG", message);
  std::ofstream(dir.path() / "NETMAIL" / "14\\X.MSG", std::ios::binary) << message;
  auto before = files();
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 1) << r.screen;
  EXPECT_EQ(without_stamps(after_banner(r.screen)),
            "Reading Netmail Messages\nERROR.  BAD MESSAGE NETMAIL\\14\\X.MSG\nNo Messages to Process\n");
  EXPECT_EQ(files(), before) << "both files and the queue stay as they were";
}

}  // namespace
}  // namespace zandrell::testing
