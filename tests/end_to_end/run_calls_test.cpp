// A small run as the real program makes it, watched by strace -f: where
// the system gives the kernel's queue of calls (io_uring on Linux), its
// batches of flushes and deletes start no thread, the deletes of its
// messages are the kernel's calls all (none of the process names a
// message but to read it), and the whole run takes fewer than 40 system
// calls per taken message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "platform/posix_ring.h"
#include "support/run_program.h"
#include "support/attach_tree.h"
#include "support/scratch_directory.h"
#include "support/strace.h"

namespace zandrell::testing {
namespace {

TEST(RunCalls, TwentyMessagesStartNoThreadAndTakeFewerThanFortyCallsEach) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "strace traces POSIX programs";
  if (find_strace().empty()) GTEST_SKIP() << "strace is not installed";
  if (!posix::Ring::open(4, 2)) GTEST_SKIP() << "the system gives no io_uring here";
  constexpr int taken = 20;
  ScratchDirectory dir;
  lay_out_attaches(dir, taken, 10, 7);
  const std::filesystem::path trace = dir.path() / "trace.txt";
  ProgramRun run = run_program(find_strace(), dir.path(),
                               {"-f", "-qq", "-E", no_leak_check, "-o", trace.string(), zandrell_program()});
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  ASSERT_TRUE(dir.names("NETMAIL").empty());

  static const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
  static const std::regex names_message("\"[^\"]*/([0-9]+\\.MSG|ZR[0-9A-F]{6}\\.MSG)\"");
  std::map<std::string, int> calls;
  int in_all = 0, on_messages = 0;
  std::ifstream in(trace);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_search(line, m, call)) continue;
    ++calls[m[1]], ++in_all;
    on_messages += std::regex_search(line, names_message) && !(m[1] == "openat" && line.find("O_RDONLY") != std::string::npos);
  }
  EXPECT_EQ(calls["clone"] + calls["clone3"], 0);
  EXPECT_EQ(on_messages, 0);
  EXPECT_GT(calls["io_uring_enter"], 0);
#if !defined(__SANITIZE_ADDRESS__)  // whose runtime makes calls of its own
  EXPECT_LT(in_all, 40 * taken);
#endif
}

}  // namespace
}  // namespace zandrell::testing
