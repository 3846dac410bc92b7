// A run to more destinations than the process may have files open writes
// the same queue files as a run without a limit: queue files are closed
// (flushed first) as the limit asks, and opened again when needed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

// 300 destinations, each met twice, far apart: the second visit finds its
// file closed by then under a limit of 16.
void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  for (int i = 0; i < 600; ++i) {
    std::uint16_t node = static_cast<std::uint16_t>(1 + i % 300);
    std::string subject = "C:\\F\\N" + std::to_string(node) + "-" + std::to_string(i / 300) + ".ZIP";
    dir.write("NETMAIL/" + std::to_string(i + 1) + ".MSG",
              StoredMessageBuilder{}.with_subject(subject).to_node(240, node).bytes());
  }
}

TEST(OpenFileLimit, SixteenFilesForThreeHundredDestinationsWriteWhatNoLimitWrites) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "ulimit is a POSIX shell's";
#if defined(__SANITIZE_ADDRESS__)
  // The program under test is the sanitizer build too, whose runtime opens a
  // pipe to check memory it reports on: with every descriptor in use it
  // reports objects that are fine.
  GTEST_SKIP() << "a sanitizer build needs descriptors of its own";
#endif
  ScratchDirectory unlimited, limited;
  lay_out(unlimited);
  lay_out(limited);
  ProgramRun free_run = run_program(zandrell_program(), unlimited.path());
  ASSERT_EQ(free_run.exit_code, 0) << free_run.screen;
  ProgramRun run = run_program("/bin/sh", limited.path(), {"-c", "ulimit -n 16 && exec \"$0\"", zandrell_program()});
  ASSERT_EQ(run.exit_code, 0) << run.screen;

  EXPECT_EQ(limited.names("QUEUE").size(), 300u);
  EXPECT_EQ(limited.names("NETMAIL"), std::vector<std::string>{});
  std::vector<std::pair<std::string, std::string>> expected, got;
  for (const auto& [path, bytes] : unlimited.snapshot())
    if (path.starts_with("QUEUE")) expected.emplace_back(path, bytes);
  for (const auto& [path, bytes] : limited.snapshot())
    if (path.starts_with("QUEUE")) got.emplace_back(path, bytes);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(expected.size(), 300u);
}

}  // namespace
}  // namespace zandrell::testing
