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

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(MessageDelete, IsThreeCallsWithNoLookBeforeTheRename) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "strace traces POSIX programs";
  if (find_strace().empty()) GTEST_SKIP() << "strace is not installed";
  constexpr int taken = 3;
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  for (int i = 1; i <= taken; ++i)
    dir.write("NETMAIL/" + std::to_string(i) + ".MSG", StoredMessageBuilder{}
                                                           .with_subject("C:\\F\\N" + std::to_string(i) + ".ZIP")
                                                           .to_node(240, static_cast<std::uint16_t>(10 + i))
                                                           .bytes());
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
