// The looks a small run makes, as the real program makes them, watched by
// strace: none at a length the run knows otherwise, none repeated within a
// few calls of the same look.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/attach_tree.h"
#include "support/scratch_directory.h"
#include "support/strace.h"

namespace zandrell::testing {
namespace {

// Every system call of a run, one line each, with the path of each
// descriptor it names (strace -y).
std::vector<std::string> traced_calls(const ScratchDirectory& dir) {
  const std::filesystem::path trace = dir.path() / "trace.txt";
  ProgramRun run = run_program(find_strace(), dir.path(),
                               {"-f", "-qq", "-y", "-E", no_leak_check, "-E", "ZANDRELL_BATCH_THREADS=1", "-o",
                                trace.string(), zandrell_program()});
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  std::vector<std::string> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

// A cron run's tree: no log, no commit record, each message an attach to a
// node whose queue file the run makes.
TEST(SmallRunCalls, LookOnlyWhereTheRunCannotKnow) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "strace traces POSIX programs";
  if (find_strace().empty()) GTEST_SKIP() << "strace is not installed";
  constexpr int taken = 3;
  ScratchDirectory dir;
  lay_out_attaches(dir, taken, 10, taken + 1);
  const std::vector<std::string> calls = traced_calls(dir);
  ASSERT_EQ(dir.names("QUEUE").size(), std::size_t{taken});
  ASSERT_TRUE(dir.names("NETMAIL").empty());

  struct Case {
    const char* what;
    std::string call;   // the system call, its name and "("
    std::string names;  // what its line names
    int expected;
  };
  const Case cases[] = {
      {"a queue file the run made is not read", "pread64(", "QUEUE/Q-", 0},
      // At its open, before its row, and once after the flush, where one
      // look says which file is at the path and how long it is.
      {"each queue file looked at three times", "newfstatat(", "QUEUE/Q-", 3 * taken},
      {"the open files counted at start-up and once for the queue phase", "openat(", "\"/dev/fd\"", 2},
      {"no log looked for once by the run lock and once by its open", "newfstatat(", "\"ZANDRELL.LOG\"", 2},
      {"no older build's draft looked for once as written", "newfstatat(", "\"ZANDRELL.TX$\"", 1},
      // Not there: the open alone says so; then once, before its removal.
      {"the commit record looked at by its path once", "newfstatat(", "\"ZANDRELL.TXN\"", 1},
      {"the netmail directory looked at once for what the user may do there", "newfstatat(", "\"NETMAIL/\"", 1},
      {"the running user asked once", "geteuid(", "", 1},
      // The log's O_APPEND and the commit record's O_NONBLOCK taken off.
      {"status flags set without asking them first", "fcntl(", "F_GETFL", 0},
  };
  for (const Case& c : cases) {
    int seen = 0;
    for (const std::string& line : calls)
      if (line.find(c.call) != std::string::npos && line.find(c.names) != std::string::npos) ++seen;
    EXPECT_EQ(seen, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zandrell::testing
