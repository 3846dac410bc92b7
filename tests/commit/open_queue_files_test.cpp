#include "commit/open_queue_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

// Three queue files, one with an end-of-file mark, rows going round them
// while only two may stay open.
struct ThreeFilesTwoOpen {
  ScratchDirectory dir;
  std::unique_ptr<Platform> real = make_system_platform({}, dir.path().string());
  TestPlatform platform{*real};
  const std::map<std::string, std::string> at_start = {{"A", "old A\r\n\x1A"}, {"B", ""}};

  ThreeFilesTwoOpen() {
    for (const auto& [name, bytes] : at_start) dir.write(name, bytes);
    // Two for queue files, two kept for the run's other files.
    platform.set_files_left_to_open(4);
  }
  void append_rounds(OpenQueueFiles& files) {
    for (int round = 1; round <= 2; ++round)
      for (const char* name : {"A", "B", "C"})
        files.append_row(name, std::string(name) + std::to_string(round) + "\r\n");
  }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(platform.calls().begin(), platform.calls().end(), call));
  }
};

// A file closed for another is flushed as it is closed, and opened again
// writes on where it left off: the files are those of a run without limit.
TEST(OpenQueueFiles, TheLeastRecentlyUsedIsFlushedAndClosedAndReopenedWhereItWas) {
  ThreeFilesTwoOpen bench;
  OpenQueueFiles files(
      bench.platform, [](const std::string&, const FileIdentity&, const AppendingFile::Mark&) {},
      bench.platform.files_left_to_open());
  EXPECT_EQ(files.most_open(), 2u);
  bench.append_rounds(files);
  files.flush_all();
  EXPECT_EQ(bench.dir.read("A"), "old A\r\nA1\r\nA2\r\n");
  EXPECT_EQ(bench.dir.read("B"), "B1\r\nB2\r\n");
  EXPECT_EQ(bench.dir.read("C"), "C1\r\nC2\r\n");
  // Each file was closed once for another and flushed then, and the two
  // still open are flushed at the end: two flushes each. The one the
  // directory did not hold was made without a search, and opened again
  // the usual way.
  for (const char* name : {"A", "B", "C"}) {
    int made = name[0] == 'C' ? 1 : 0;
    EXPECT_EQ(bench.count(std::string("open_new_for_update_alone ") + name), made) << name;
    EXPECT_EQ(bench.count(std::string("open_for_update ") + name), 2 - made) << name;
    EXPECT_EQ(bench.count(std::string("flush_to_disk ") + name), 2) << name;
  }
  // The directory was listed once for all three.
  EXPECT_EQ(bench.count("find_files *"), 1);
}

}  // namespace
}  // namespace zandrell::testing
