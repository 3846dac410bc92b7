// The whole job, run by the real program: messages in, queue entries out.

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

// A system 2:240/1 with its netmail, queue and TIC directories.
class QueueRun : public ::testing::Test {
 protected:
  ScratchDirectory dir;

  QueueRun() {
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    dir.make_directory("NETMAIL");
    dir.make_directory("QUEUE");
  }
  void message(std::string_view name, const StoredMessageBuilder& m) const {
    dir.write("NETMAIL/" + std::string(name), m.bytes());
  }
  static StoredMessageBuilder attach(std::string_view subject, std::uint16_t node = 5) {
    return StoredMessageBuilder{}.with_subject(subject).to_node(240, node);
  }
  ProgramRun run() const { return run_program(zandrell_program(), dir.path()); }
  // The screen after the banner, stamps cut off.
  static std::string lines(const ProgramRun& r) { return without_stamps(after_banner(r.screen)); }
};

TEST_F(QueueRun, RoadOfOneMessage) {
  message("00000012.MSG", attach("C:\\OUT\\NEWS.ZIP")
                              .with_text(control_line("INTL 2:240/5 2:240/1") + control_line("FLAGS IMM") +
                                         std::string(1, '\0')));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.names("QUEUE"), std::vector<std::string>{"Q-00206O.005"});
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "I T C:\\OUT\\NEWS.ZIP NEWS.ZIP K\r\n");
  EXPECT_EQ(lines(r), "Reading Netmail Messages\nWriting Queue Entries.\n2:240/5.0 C:\\OUT\\NEWS.ZIP\n");
  EXPECT_EQ(without_stamps(dir.read("ZANDRELL.LOG"), "\r\n"),
            "Reading Netmail Messages\r\nWriting Queue Entries.\r\n2:240/5.0 C:\\OUT\\NEWS.ZIP\r\n");
  EXPECT_EQ(dir.names("NETMAIL"), std::vector<std::string>{});
}

TEST_F(QueueRun, RowsToOneDestinationAppendInRowOrderToOneFile) {
  message("00000001.MSG", attach("C:\\F\\A1.ZIP C:\\F\\A2.ZIP"));
  message("00000002.MSG", attach("C:\\F\\B.ZIP", 7));
  message("00000010.MSG", attach("C:\\F\\C.ZIP"));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"),
            "N T C:\\F\\A1.ZIP A1.ZIP K\r\nN T C:\\F\\A2.ZIP A2.ZIP K\r\nN T C:\\F\\C.ZIP C.ZIP K\r\n");
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), "N T C:\\F\\B.ZIP B.ZIP K\r\n");
  EXPECT_EQ(lines(r),
            "Reading Netmail Messages\nWriting Queue Entries.\n"
            "2:240/5.0 C:\\F\\A1.ZIP\n2:240/5.0 C:\\F\\A2.ZIP\n2:240/7.0 C:\\F\\B.ZIP\n2:240/5.0 C:\\F\\C.ZIP\n");
}

TEST_F(QueueRun, ExistingQueueFileReceivesTheLinesWhereItEnds) {
  const std::string entry = "N T C:\\F\\A.ZIP A.ZIP K\r\n";
  const std::string old_lines = "H T C:\\OLD\\X.ZIP X.ZIP K\r\n";
  struct Case {
    const char* name;
    const char* file;  // the existing queue file
    std::string before, after;
  };
  const Case cases[] = {
      {"earlier lines are kept", "Q-00206O.005", old_lines, old_lines + entry},
      {"an end-of-file mark is written over", "Q-00206O.005", old_lines + "\x1A", old_lines + entry},
      {"written from the first mark of the last 256 bytes", "Q-00206O.005", old_lines + "\x1A\x1A\x1A",
       old_lines + entry},
      {"a mark further back than 256 bytes stays", "Q-00206O.005", "\x1A" + std::string(256, 'x') + "\r\n",
       "\x1A" + std::string(256, 'x') + "\r\n" + entry},
      // An editor that drops the final CR LF: no two lines joined.
      {"a last line without its line end gets one first", "Q-00206O.005", "H T C:\\OLD\\X.ZIP X.ZIP K",
       old_lines + entry},
      {"a last line ending in a lone CR gets its LF", "Q-00206O.005", "H T C:\\OLD\\X.ZIP X.ZIP K\r",
       old_lines + entry},
      {"a last line without its line end before a mark", "Q-00206O.005", "H T C:\\OLD\\X.ZIP X.ZIP K\x1A\x1A",
       old_lines + entry},
      {"a line end after 256 bytes without a mark", "Q-00206O.005", "\x1A" + std::string(256, 'x'),
       "\x1A" + std::string(256, 'x') + "\r\n" + entry},
      {"a name stored in lower case", "q-00206o.005", old_lines, old_lines + entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory fresh;
    fresh.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    fresh.write("NETMAIL/00000001.MSG", attach("C:\\F\\A.ZIP").bytes());
    fresh.write("QUEUE/" + std::string(c.file), c.before);
    ProgramRun r = run_program(zandrell_program(), fresh.path());
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(fresh.names("QUEUE"), std::vector<std::string>{c.file});
    EXPECT_EQ(fresh.read("QUEUE/" + std::string(c.file)), c.after);
  }
}

TEST_F(QueueRun, EmptySubjectCreatesAnEmptyQueueFile) {
  message("00000001.MSG", attach(""));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.names("QUEUE"), std::vector<std::string>{"Q-00206O.005"});
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "");
  EXPECT_EQ(lines(r), "Reading Netmail Messages\nWriting Queue Entries.\n");
  EXPECT_FALSE(dir.exists("NETMAIL/00000001.MSG"));
}

TEST_F(QueueRun, EachMessageGetsItsPriority) {
  message("00000001.MSG", attach("C:\\F\\CH.ZIP").with_attributes(local_attach | crash_bit | hold_bit));
  message("00000002.MSG",
          attach("C:\\F\\HI.ZIP").with_attributes(local_attach | hold_bit).with_text(control_line("FLAGS IMM")));
  message("00000003.MSG", attach("C:\\F\\I.ZIP").with_text(control_line("FLAGS DIR IMM")));
  message("00000004.MSG", attach("C:\\F\\N.ZIP").with_text(control_line("FLAGS DIR")));
  message("00000005.MSG", attach("C:\\F\\CI.ZIP").with_attributes(local_attach | crash_bit).with_text(control_line("FLAGS IMM")));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"),
            "C T C:\\F\\CH.ZIP CH.ZIP K\r\n"
            "H T C:\\F\\HI.ZIP HI.ZIP K\r\n"
            "I T C:\\F\\I.ZIP I.ZIP K\r\n"
            "N T C:\\F\\N.ZIP N.ZIP K\r\n"
            "C T C:\\F\\CI.ZIP CI.ZIP K\r\n");
}

TEST_F(QueueRun, PointOfTheMainAddressGetsThePointQueueFile) {
  message("00000001.MSG", attach("C:\\F\\P.ZIP", 1)
                              .with_attributes(local_attach | hold_bit)
                              .with_text(control_line("INTL 2:240/1 2:240/1") + control_line("TOPT 7")));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.names("QUEUE"), std::vector<std::string>{"Q-POINT.007"});
  EXPECT_EQ(dir.read("QUEUE/Q-POINT.007"), "H T C:\\F\\P.ZIP P.ZIP K\r\n");
  EXPECT_EQ(lines(r), "Reading Netmail Messages\nWriting Queue Entries.\n2:240/1.7 C:\\F\\P.ZIP\n");
}

TEST_F(QueueRun, SubjectOfMoreThanTwentyFilesQueuesEveryOne) {
  // 36 one-character names fill the 72-byte subject field.
  std::string subject, expected;
  for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    std::string name(1, c);
    subject += (subject.empty() ? "" : " ") + name;
    expected += "N T " + name + " " + name + " K\r\n";
  }
  message("00000001.MSG", attach(subject));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), expected);
  EXPECT_NE(lines(r).find("2:240/5.0 Z\n"), std::string::npos) << r.screen;
}

// Directory settings are joined to names as they are: without a closing
// backslash they are the first characters of the file names.
TEST_F(QueueRun, DirectorySettingsWithoutTheirBackslashArePrefixes) {
  ConfigurationBuilder config;
  config.queue_dir = "QUEUE";
  config.attach_source_dir = "TICIN";
  config.attach_target_dir = "TICOUT";
  dir.write("ZANDRELL.CFG", config.text());
  std::filesystem::remove(dir.at("QUEUE"));
  dir.write("TICINAB12CD34.TIC", "tic");
  message("00000001.MSG", attach("C:\\F\\A.ZIP C:\\IN\\AB12CD34.TIC"));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("QUEUEQ-00206O.005"),
            "N T C:\\F\\A.ZIP A.ZIP K\r\nN T TICOUTAB12CD34.TIC AB12CD34.TIC K\r\n");
  EXPECT_EQ(dir.read("TICOUTAB12CD34.TIC"), "tic");
  EXPECT_FALSE(dir.exists("QUEUE"));
  EXPECT_FALSE(dir.exists("NETMAIL/00000001.MSG"));
}

TEST_F(QueueRun, RowWhoseQueueNameCannotBeFormedStaysAndIsReported) {
  const std::string too_large = StoredMessageBuilder{}.with_subject("C:\\F\\X.ZIP").to_node(50000, 5).bytes();
  dir.write("NETMAIL/00000001.MSG", too_large);
  message("00000002.MSG", attach("C:\\F\\A.ZIP"));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(lines(r),
            "Reading Netmail Messages\nERROR.  CANNOT QUEUE NETMAIL\\00000001.MSG\nWriting Queue Entries.\n"
            "2:240/5.0 C:\\F\\A.ZIP\n");
  EXPECT_EQ(dir.names("QUEUE"), std::vector<std::string>{"Q-00206O.005"});
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\F\\A.ZIP A.ZIP K\r\n");
  EXPECT_EQ(dir.read("NETMAIL/00000001.MSG"), too_large);
  EXPECT_FALSE(dir.exists("NETMAIL/00000002.MSG"));
}

}  // namespace
}  // namespace zandrell::testing
