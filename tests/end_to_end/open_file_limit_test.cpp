// A run to more destinations than the process may have files open writes
// the same queue files as a run without a limit: queue files are closed
// (flushed first) as the limit asks, and opened again when needed. Every
// limit from the least a run needs works, names found in other letter case
// and a TIC copy included; a lower one ends the run before it touches a
// file, with a failure that says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/reference_tree.h"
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

// Why the limits cannot be tried here; "" when they can.
std::string why_no_limits() {
  if (program_system() == ProgramSystem::windows) return "ulimit is a POSIX shell's";
#if defined(__SANITIZE_ADDRESS__)
  // The program under test is the sanitizer build too, whose runtime opens a
  // pipe to check memory it reports on: with every descriptor in use it
  // reports objects that are fine.
  return "a sanitizer build needs descriptors of its own";
#endif
  return "";
}

// The program under `ulimit -n limit`, without the descriptors the test
// itself inherited (from CTest, say), which would take numbers below it.
ProgramRun run_limited(const ScratchDirectory& dir, int limit) {
  return run_program("/bin/sh", dir.path(),
                     {"-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(limit) + " && exec \"$0\"",
                      zandrell_program()});
}

// The reference tree with its netmail and TIC source directories named in
// other letter case than the configuration writes them (every look-up
// reads a directory), and 40 more messages to 30 more destinations, so
// that the deletes come in a batch of many.
void lay_out_in_other_case(const ScratchDirectory& dir) {
  lay_out_reference_tree(dir);
  std::filesystem::rename(dir.at("NETMAIL"), dir.at("netmail"));
  std::filesystem::rename(dir.at("TICIN"), dir.at("TicIn"));
  for (int i = 0; i < 40; ++i)
    dir.write("netmail/" + std::to_string(100 + i) + ".MSG",
              StoredMessageBuilder{}.with_subject("C:\\F\\M" + std::to_string(i) + ".ZIP")
                  .to_node(241, static_cast<std::uint16_t>(1 + i % 30)).bytes());
}

std::vector<std::pair<std::string, std::string>> written(const ScratchDirectory& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [path, bytes] : dir.snapshot())
    if (path.starts_with("QUEUE") || path.starts_with("TICOUT") || path.starts_with("netmail")) files.emplace_back(path, bytes);
  return files;
}

// The least limit: standard input, output and error, the log, the run
// lock's descriptor, a file being worked on and its directory.
constexpr int least_limit = 7;

TEST(OpenFileLimit, EveryLimitFromTheLeastWritesWhatNoLimitWrites) {
  if (std::string why = why_no_limits(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory unlimited;
  lay_out_in_other_case(unlimited);
  ProgramRun free_run = run_program(zandrell_program(), unlimited.path());
  ASSERT_EQ(free_run.exit_code, 0) << free_run.screen;
  ASSERT_EQ(unlimited.names("netmail"), std::vector<std::string>{"6.MSG"}) << "only the letter stays";
  for (int limit : {least_limit, least_limit + 1, least_limit + 2, 10, 12, 16, 24}) {
    ScratchDirectory dir;
    lay_out_in_other_case(dir);
    ProgramRun run = run_limited(dir, limit);
    EXPECT_EQ(run.exit_code, 0) << "ulimit -n " << limit << "\n" << run.screen;
    EXPECT_EQ(written(dir), written(unlimited)) << "ulimit -n " << limit << "\n" << run.screen;
  }
}

// Its log gets the failure's line, which says why.
TEST(OpenFileLimit, BelowTheLeastLimitTheRunEndsBeforeItTouchesAFileButItsLog) {
  if (std::string why = why_no_limits(); !why.empty()) GTEST_SKIP() << why;
  // Below 4 the system cannot even load the program.
  for (int limit = 4; limit < least_limit; ++limit) {
    ScratchDirectory dir;
    lay_out_in_other_case(dir);
    auto but_the_log = [](std::vector<std::pair<std::string, std::string>> files) {
      std::erase_if(files, [](const auto& file) { return file.first == "ZANDRELL.LOG"; });
      return files;
    };
    auto before = dir.snapshot();
    ProgramRun run = run_limited(dir, limit);
    EXPECT_EQ(run.exit_code, 3) << "ulimit -n " << limit << "\n" << run.screen;
    EXPECT_EQ(report_line(run.screen), "Error 67 at pgm-ctr: 100") << "ulimit -n " << limit << "\n" << run.screen;
    EXPECT_EQ(but_the_log(dir.snapshot()), but_the_log(before)) << "ulimit -n " << limit;
    EXPECT_NE(dir.read("ZANDRELL.LOG").find("ERROR.  Error 67 at pgm-ctr: 100. Could not start: the process may open "),
              std::string::npos)
        << "ulimit -n " << limit;
  }
}

TEST(OpenFileLimit, SixteenFilesForThreeHundredDestinationsWriteWhatNoLimitWrites) {
  if (std::string why = why_no_limits(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory unlimited, limited;
  lay_out(unlimited);
  lay_out(limited);
  ProgramRun free_run = run_program(zandrell_program(), unlimited.path());
  ASSERT_EQ(free_run.exit_code, 0) << free_run.screen;
  ProgramRun run = run_limited(limited, 16);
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
