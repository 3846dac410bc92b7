// A taken message's delete as the real program makes it, watched by
// strace: the rename to its private name, the look at it there and its
// unlink. No look comes before the rename: the look after it is the one
// that decides.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/attach_tree.h"
#include "support/scratch_directory.h"
#include "support/strace.h"

namespace zandrell::testing {
namespace {

TEST(MessageDelete, IsThreeCallsWithNoLookBeforeTheRename) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "strace traces POSIX programs";
  if (find_strace().empty()) GTEST_SKIP() << "strace is not installed";
  constexpr int taken = 3;
  ScratchDirectory dir;
  lay_out_attaches(dir, taken, 10, taken + 1);
  const std::filesystem::path trace = dir.path() / "trace.txt";
  ProgramRun run = run_program(find_strace(), dir.path(),
                               {"-f", "-qq", "-E", no_leak_check, "-E", "ZANDRELL_BATCH_THREADS=1", "-o",
                                trace.string(), zandrell_program()});
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  ASSERT_TRUE(dir.names("NETMAIL").empty());

  // Every call naming a message, or a private name, but the read's open.
  static const std::regex named_message("^[0-9]+ +([a-z0-9_]+)\\([^\"]*\"[^\"]*/([0-9]\\.MSG|ZR[0-9A-F]{6}\\.MSG)\"");
  std::map<std::string, int> calls;
  std::ifstream in(trace);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_search(line, m, named_message) || (m[1] == "openat" && line.find("O_RDONLY") != std::string::npos))
      continue;
    ++calls[m[1]];
  }
  EXPECT_EQ(calls, (std::map<std::string, int>{{"newfstatat", taken}, {"renameat2", taken}, {"unlinkat", taken}}));
}

}  // namespace
}  // namespace zandrell::testing
