// A run that cannot write its queue ends with the fatal error report; the
// rows it wrote whole are kept and their messages deleted, the row it was
// writing is cut back and its message kept with the rest, so that the next
// run queues each attach once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    EXPECT_EQ(report_line(failed.screen) + "\n", c.report) << failed.screen;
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

void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  for (const Netmail& m : three_messages()) dir.write(std::string("NETMAIL/") + m.name, m.bytes);
  dir.write("TICIN/AB12CD34.TIC", "tic");
  dir.make_directory("TICOUT");
  dir.make_directory("QUEUE");
}

void make_read_only(const ScratchDirectory& dir, std::string_view name, bool read_only) {
  fs::permissions(dir.at(name), fs::perms::owner_write, read_only ? fs::perm_options::remove : fs::perm_options::add);
}

// The second row's queue file is read-only: every run fails there, but the
// first row is queued by the first run alone, and once the file may be
// written the rerun queues the rest; each line stands once.
TEST(QueueFaults, ReadOnlyQueueFileOfALaterRowRunThreeTimesQueuesEveryLineOnce) {
  ScratchDirectory dir;
  lay_out(dir);
  dir.write("QUEUE/Q-00206O.007", "");
  make_read_only(dir, "QUEUE/Q-00206O.007", true);
  const std::string first_row = "N T C:\\F\\A.ZIP A.ZIP K\r\nN T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\n";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProgramRun failed = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(failed.exit_code, 3) << failed.screen;
    EXPECT_EQ(report_line(failed.screen), "Error 75 at pgm-ctr: 150") << failed.screen;
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), first_row);
    EXPECT_EQ(dir.names("NETMAIL"), (std::vector<std::string>{"00000002.MSG", "00000003.MSG"}));
  }
  make_read_only(dir, "QUEUE/Q-00206O.007", false);
  ProgramRun rerun = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(rerun.exit_code, 0) << rerun.screen;
  EXPECT_EQ(dir.names("NETMAIL"), std::vector<std::string>{});
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), expected_005);
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), expected_007);
}

// A small file system mounted on a directory, unmounted afterwards.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& where, const char* size)
      : where_(where),
        mounted_(std::system(("mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + where.string() +
                              "' 2>/dev/null").c_str()) == 0) {}
  ~SmallFileSystem() {
    if (mounted_) (void)std::system(("umount '" + where_.string() + "'").c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_;
};

// Queue lines of exactly `length` bytes, the last one ending in a 0x1A mark.
std::string earlier_lines(std::size_t length) {
  std::string lines;
  while (lines.size() + 60 < length) lines += "N T C:\\OLD\\EARLIER.ZIP EARLIER.ZIP K\r\n";
  std::string last = "N T C:\\OLD\\" + std::string(length - lines.size() - 27, 'X') + ".ZIP X.ZIP K\r\n\x1A";
  return lines + last;
}

// The disk fills while a row is written: the write stops part way, the
// piece is cut off, the row before it is kept and its message deleted, and
// once there is room again the rerun ends with the files of a run that
// never met the full disk.
TEST(QueueFaults, DiskFullDuringAnAppendLeavesNoPieceOfALine) {
  if (program_system() == ProgramSystem::windows)
    GTEST_SKIP() << "a write stopped part way by a full disk is not known to reach a program under Wine as it does here";
  const std::vector<Netmail> messages = {
      {"00000001.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP").to_node(240, 5).bytes()},
      {"00000002.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, 5).bytes()},
      {"00000003.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\C.ZIP").to_node(240, 7).bytes()},
  };
  // The old lines fill all but 40 bytes of the file system's first page:
  // the first row fits, the second does not.
  const std::string earlier = earlier_lines(4096 - 40);
  auto lay_out_tree = [&](const ScratchDirectory& dir) {
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    for (const Netmail& m : messages) dir.write(std::string("NETMAIL/") + m.name, m.bytes);
    dir.make_directory("QUEUE");
  };
  ScratchDirectory fault_free;
  lay_out_tree(fault_free);
  fault_free.write("QUEUE/Q-00206O.005", earlier);
  ASSERT_EQ(run_program(zandrell_program(), fault_free.path()).exit_code, 0);

  ScratchDirectory dir;
  lay_out_tree(dir);
  SmallFileSystem small(dir.at("QUEUE"), "12k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  dir.write("QUEUE/Q-00206O.005", earlier);
  {
    std::ofstream filler(dir.at("QUEUE/FILLER"), std::ios::binary);
    for (int i = 0; i < 4 && filler; ++i) filler << std::string(4096, 'F') << std::flush;
  }
  ProgramRun failed = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(failed.exit_code, 3) << failed.screen;
  EXPECT_EQ(report_line(failed.screen), "Error 61 at pgm-ctr: 151") << failed.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), earlier.substr(0, earlier.size() - 1) + "N T C:\\F\\A.ZIP A.ZIP K\r\n");
  EXPECT_EQ(dir.names("NETMAIL"), (std::vector<std::string>{"00000002.MSG", "00000003.MSG"}));

  fs::remove(dir.at("QUEUE/FILLER"));
  ProgramRun rerun = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(rerun.exit_code, 0) << rerun.screen;
  for (const char* name : {"QUEUE/Q-00206O.005", "QUEUE/Q-00206O.007"})
    EXPECT_EQ(dir.read(name), fault_free.read(name)) << name;
  EXPECT_EQ(dir.names("QUEUE"), fault_free.names("QUEUE"));
  EXPECT_EQ(dir.names("NETMAIL"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zandrell::testing
