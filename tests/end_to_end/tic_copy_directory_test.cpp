// The TIC copies of a run into a target directory that already holds many
// files, by the real program: each copy keeps one name, whatever the letter
// case of an old one, and the directory is read once for the whole run, not
// once for every new name, so that a large run's cost grows with its TIC
// files and not with their square.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

constexpr int old_copies = 50, new_copies = 10;

std::string tic_name(int n) { return "NEW" + std::to_string(10000 + n) + ".TIC"; }

// TICOUT holds 50 older copies of other files, an older copy of one of this
// run's files stored in lower case, and the temporary of a copy a crash
// stopped; ten messages attach TIC files, two of them the same one.
void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  for (int n = 0; n < old_copies; ++n) dir.write("TICOUT/OLD" + std::to_string(10000 + n) + ".TIC", "old");
  dir.write("TICOUT/new10003.tic", "old");
  dir.write("TICOUT/NEW10004.TIC.ZR$", "half");
  for (int n = 0; n < new_copies; ++n) {
    std::string tic = tic_name(n == 9 ? 1 : n);
    dir.write("TICIN/" + tic, "copy of " + tic);
    std::string message = "NETMAIL/" + std::to_string(n + 1) + ".MSG";
    dir.write(message, StoredMessageBuilder{}.with_subject("C:\\TIC\\" + tic).to_node(240, 5).bytes());
  }
}

TEST(TicCopyDirectory, EveryCopyKeepsOneNameAndTheDirectoryIsReadOnce) {
  ScratchDirectory dir;
  lay_out(dir);
  std::string strace = find_strace();
  std::string trace = (dir.path() / "trace.txt").string();
  ProgramRun r = strace.empty() || program_system() != ProgramSystem::posix
                     ? run_program(zandrell_program(), dir.path())
                     : run_program(strace, dir.path(),
                                   {"-f", "-qq", "-E", no_leak_check, "-o", trace, "-e", "trace=openat,open",
                                    zandrell_program()});
  ASSERT_EQ(r.exit_code, 0) << r.screen;

  std::vector<std::string> names = dir.names("TICOUT");
  EXPECT_EQ(names.size(), static_cast<std::size_t>(old_copies + 9)) << "one name per copy, no temporary left";
  for (int n = 0; n < 9; ++n) {
    std::string held = n == 3 ? "new10003.tic" : tic_name(n);
    EXPECT_EQ(dir.read("TICOUT/" + held), "copy of " + tic_name(n)) << held;
  }
  EXPECT_FALSE(dir.exists("TICOUT/NEW10004.TIC.ZR$"));

  if (strace.empty() || program_system() != ProgramSystem::posix)
    GTEST_SKIP() << "directory reads are counted with strace, on the POSIX program";
  std::ifstream in(trace);
  int reads = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("TICOUT/\"") != std::string::npos && line.find("O_DIRECTORY") != std::string::npos) ++reads;
  // Its search for the names it holds, and the flush of the new ones.
  EXPECT_LE(reads, 2) << "TICOUT opened as a directory " << reads << " times";
}

}  // namespace
}  // namespace zandrell::testing
