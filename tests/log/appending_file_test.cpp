#include "log/appending_file.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

// A file kept open across rows ends up byte for byte as one opened and
// closed for every row, whatever 0x1A marks the old file and the rows hold
// and however long the bytes left past a mark are.
TEST(AppendingFile, KeptOpenAsIfReopenedEqualsReopeningForEveryRow) {
  std::mt19937 random(20261220);
  auto bytes = [&](std::size_t most) {
    std::string text(random() % (most + 1), '\0');
    for (char& c : text) c = random() % 8 == 0 ? '\x1A' : static_cast<char>('A' + random() % 26);
    return text;
  };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    ScratchDirectory dir;
    std::string old = bytes(700);
    std::vector<std::string> rows(1 + random() % 6);
    for (std::string& row : rows) row = bytes(random() % 3 == 0 ? 300 : 40);
    dir.write("KEPT", old);
    dir.write("REOPENED", old);
    auto platform = make_system_platform({}, dir.path().string());
    {
      AppendingFile kept(*platform, "KEPT", Place::open_queue_file);
      for (const std::string& row : rows) {
        kept.append(row, Place::write_queue_file);
        kept.as_if_reopened();
      }
    }
    for (const std::string& row : rows) AppendingFile(*platform, "REOPENED", Place::open_queue_file).append(row, Place::write_queue_file);
    ASSERT_EQ(dir.read("KEPT"), dir.read("REOPENED"));
  }
}

}  // namespace
}  // namespace zandrell::testing
