// The built programs on the file conventions of the system they run on:
// which files a directory search finds, letter case, order, file dates,
// replacing and refusing files, failure numbers, non-ASCII names and the
// screen's line ends. Run against the POSIX build and against the Windows
// build under Wine; where the two systems differ, each case says what each
// one does.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/windows_attributes.h"

namespace zandrell::testing {
namespace {

bool on_windows() { return program_system() == ProgramSystem::windows; }

// A local file attach to 2:240/5 with an empty text: taken with the
// default zone, its queue file is Q-00206O.005.
std::string attach(std::string_view subject) {
  return StoredMessageBuilder{}.with_subject(subject).to_node(240, 5).bytes();
}

void make_read_only(const ScratchDirectory& dir, std::string_view relative) {
  ASSERT_EQ(::chmod(dir.at(relative).c_str(), 0444), 0) << relative;
}

ScratchDirectory& with_configuration(ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  dir.make_directory("TICIN");
  dir.make_directory("TICOUT");
  return dir;
}

TEST(SystemConventionsEndToEnd, SearchesFindOrdinaryFilesOnly) {
  enum Mark { none, read_only, hidden, system, directory };
  struct Case {
    std::string name, file;
    Mark mark;
    int posix_exit, windows_exit;  // 0 taken, 1 found but not taken, 2 not found
  };
  const Case cases[] = {
      {"ordinary file", "NETMAIL/00000001.MSG", none, 0, 0},
      {"read-only file: found, kept", "NETMAIL/00000001.MSG", read_only, 1, 1},
      // POSIX has no such attributes; Windows never finds such files.
      {"hidden attribute", "NETMAIL/00000001.MSG", hidden, 0, 2},
      {"system attribute", "NETMAIL/00000001.MSG", system, 0, 2},
      // Hidden by its name on POSIX, and under Wine, which shows POSIX
      // files whose names begin with a dot as hidden.
      {"name beginning with a dot", "NETMAIL/.00000001.MSG", none, 2, 2},
      {"directory", "NETMAIL/00000001.MSG", directory, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    with_configuration(dir);
    if (c.mark == directory) {
      dir.make_directory(c.file);
    } else {
      dir.write(c.file, attach("C:\\OUT\\NEWS.ZIP"));
    }
    if (c.mark == read_only) make_read_only(dir, c.file);
    if (c.mark == hidden || c.mark == system) {
      bool kept = set_windows_attributes(dir.at(c.file), c.mark == hidden ? windows_hidden : windows_system);
      ASSERT_TRUE(kept || !on_windows()) << "the file system keeps no extended attributes";
    }
    ProgramRun run = run_program(zandrell_program(), dir.path());
    int expected = on_windows() ? c.windows_exit : c.posix_exit;
    EXPECT_EQ(run.exit_code, expected) << run.screen;
    EXPECT_EQ(dir.exists(c.file), expected != 0) << "only a taken message is deleted";
    if (c.mark == read_only) {
      EXPECT_NE(dir.read("ZANDRELL.LOG").find("ERROR.  CANNOT DELETE NETMAIL\\00000001.MSG\r\n"), std::string::npos);
    }
  }
}

TEST(SystemConventionsEndToEnd, LetterCaseOfNamesIsNotSignificant) {
  // The same on both: Wine finds names without letter case on a POSIX file
  // system as Windows does, and the POSIX build emulates it.
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("netmail/00000001.msg", attach("C:\\OUT\\NEWS.ZIP"));
  dir.write("queue/q-00206o.005", "N T C:\\OUT\\OLD.ZIP OLD.ZIP K\r\n");
  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.names("queue"), std::vector<std::string>{"q-00206o.005"});
  EXPECT_EQ(dir.read("queue/q-00206o.005"), "N T C:\\OUT\\OLD.ZIP OLD.ZIP K\r\nN T C:\\OUT\\NEWS.ZIP NEWS.ZIP K\r\n");
  EXPECT_EQ(dir.names("netmail"), std::vector<std::string>{});
}

TEST(SystemConventionsEndToEnd, MessagesAreTakenInNaturalOrderByBothPrograms) {
  for (const std::string& program : {zandrell_program(), zandr286_program()}) {
    SCOPED_TRACE(program);
    ScratchDirectory dir;
    with_configuration(dir);
    dir.write("NETMAIL/10.MSG", attach("C:\\OUT\\TEN.ZIP"));
    dir.write("NETMAIL/2.MSG", attach("C:\\OUT\\TWO.ZIP"));
    dir.write("NETMAIL/1.msg", attach("C:\\OUT\\ONE.ZIP"));
    ProgramRun run = run_program(program, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"),
              "N T C:\\OUT\\ONE.ZIP ONE.ZIP K\r\nN T C:\\OUT\\TWO.ZIP TWO.ZIP K\r\nN T C:\\OUT\\TEN.ZIP TEN.ZIP K\r\n");
  }
}

TEST(SystemConventionsEndToEnd, TicCopyReplacesTheTargetWithTheSourcesDate) {
  using namespace std::chrono;
  ScratchDirectory dir;
  with_configuration(dir);
  dir.write("TICIN/FILE0001.TIC", "Area TESTFILE\r\nFile TEST.ZIP\r\n");
  dir.write("TICOUT/FILE0001.TIC", "an older copy, longer than the source it is replaced by\r\n");
  const auto written = std::filesystem::file_time_type::clock::from_sys(sys_days{2001y / 2 / 3} + 4h + 5min + 6s);
  std::filesystem::last_write_time(dir.at("TICIN/FILE0001.TIC"), written);
  make_read_only(dir, "TICIN/FILE0001.TIC");  // a read-only source is copied all the same
  dir.write("NETMAIL/00000001.MSG", attach("C:\\IN\\FILE0001.TIC"));
  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.read("TICOUT/FILE0001.TIC"), "Area TESTFILE\r\nFile TEST.ZIP\r\n");
  EXPECT_EQ(std::filesystem::last_write_time(dir.at("TICOUT/FILE0001.TIC")), written);
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{"FILE0001.TIC"}) << "no temporary copy left";
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T TICOUT\\FILE0001.TIC FILE0001.TIC K\r\n");
}

TEST(SystemConventionsEndToEnd, FailuresCarryTheSameNumbersOnEverySystem) {
  struct Case {
    std::string name;
    void (*arrange)(const ScratchDirectory&);
    std::string report;
  };
  const Case cases[] = {
      {"missing queue directory", [](const ScratchDirectory& d) { std::filesystem::remove(d.at("QUEUE")); },
       "Error 76 at pgm-ctr: 150\n"},
      {"read-only queue file",
       [](const ScratchDirectory& d) {
         d.write("QUEUE/Q-00206O.005", "");
         make_read_only(d, "QUEUE/Q-00206O.005");
       },
       "Error 75 at pgm-ctr: 150\n"},
      {"queue file that is a directory", [](const ScratchDirectory& d) { d.make_directory("QUEUE/Q-00206O.005"); },
       "Error 75 at pgm-ctr: 150\n"},
      {"read-only TIC target",
       [](const ScratchDirectory& d) {
         d.write("TICOUT/FILE0001.TIC", "old");
         make_read_only(d, "TICOUT/FILE0001.TIC");
       },
       "Error 75 at pgm-ctr: 166\n"},
      {"missing TIC target directory", [](const ScratchDirectory& d) { std::filesystem::remove(d.at("TICOUT")); },
       "Error 76 at pgm-ctr: 163\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    with_configuration(dir);
    dir.write("TICIN/FILE0001.TIC", "Area TESTFILE\r\n");
    dir.write("NETMAIL/00000001.MSG", attach("C:\\IN\\FILE0001.TIC"));
    c.arrange(dir);
    ProgramRun run = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(report_line(run.screen) + "\n", c.report) << run.screen;
    EXPECT_TRUE(dir.exists("NETMAIL/00000001.MSG")) << "a message is deleted only once its entries are safe";
  }
}

TEST(SystemConventionsEndToEnd, NamesThatAreNotUtf8AreTakenInTheDosCodePage) {
  // A TIC name in a subject as a DOS system wrote it, in code page 437
  // (0x9A is "Ü"), and the same name in UTF-8. POSIX keeps names as bytes;
  // Windows reads the code-page name as the character it stands for.
  struct Case {
    std::string name, subject_name, posix_file, windows_file;
  };
  const Case cases[] = {
      {"code page 437", "\x9A" "BERSICH.TIC", "\x9A" "BERSICH.TIC", "\xC3\x9C" "BERSICH.TIC"},
      {"UTF-8", "\xC3\x9C" "BERSIC.TIC", "\xC3\x9C" "BERSIC.TIC", "\xC3\x9C" "BERSIC.TIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    with_configuration(dir);
    const std::string file = on_windows() ? c.windows_file : c.posix_file;
    dir.write("TICIN/" + file, "Area TESTFILE\r\n");
    dir.write("NETMAIL/00000001.MSG", attach("C:\\IN\\" + c.subject_name));
    ProgramRun run = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{file});
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T TICOUT\\" + c.subject_name + " " + c.subject_name + " K\r\n");
  }
}

TEST(SystemConventionsEndToEnd, ScreenLinesEndAsTheSystemsTextFilesDo) {
  ScratchDirectory dir;
  ProgramRun run = run_program(zandrell_program(), dir.path());
  ASSERT_EQ(run.exit_code, 4);
  const std::string message = "ZANDRELL.CFG was not found, please run ZRSETUP.EXE";
  EXPECT_EQ(run.raw_screen.substr(run.raw_screen.find(message)), message + (on_windows() ? "\r\n" : "\n"));
  EXPECT_EQ(run.raw_screen.find(on_windows() ? "\n\n" : "\r"), std::string::npos) << run.raw_screen;
}

}  // namespace
}  // namespace zandrell::testing
