#include "commit/take_back_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commit/open_queue_files.h"
#include "support/scratch_platform.h"

namespace zandrell::testing {
namespace {

// Three queue files, one with an end-of-file mark, rows going round them
// while only two may stay open; the record of those rows, as a run writes
// its plan, on disk beside them.
struct ThreeFilesTwoOpen : ScratchPlatform {
  const std::map<std::string, std::string> at_start = {{"A", "old A\r\n\x1A"}, {"B", ""}};
  CommitRecord record;

  ThreeFilesTwoOpen() {
    for (const auto& [name, bytes] : at_start) dir.write(name, bytes);
    platform.set_files_left_to_open(4);  // two for queue files
    OpenQueueFiles files(
        platform, [](const std::string&, const FileIdentity&, const AppendingFile::Mark&) {}, platform.files_left_to_open());
    for (const char* name : {"A", "B", "C"}) {
      const AppendingFile::Mark& mark = files.note_start(name);
      record.queue_files.push_back({name, mark, mark.lead(), files.identity_of(name)});
    }
    for (int round = 1; round <= 2; ++round)
      for (std::size_t f = 0; f < 3; ++f) {
        const std::string row = record.queue_files[f].path + std::to_string(round) + "\r\n";
        files.append_row(record.queue_files[f].path, row);
        RecordedMessage m;
        m.path = "M";
        m.queue_file = f;
        m.row_begin = record.queue_files[f].appended.size();
        record.queue_files[f].appended += row;
        m.row_end = record.queue_files[f].appended.size();
        record.messages.push_back(m);
      }
    dir.write(commit_record_name, record_text(record));
  }
  std::vector<std::string> take_back() {
    CommitJournal journal(platform, dir.read(commit_record_name).size(), 0, false);
    return take_back_queue_files(platform, record, journal, every_queue_file(record), Place::take_back_queue_file);
  }
};

// Taking back the run puts every file as it was, those closed between
// their rows too, the overwritten mark included; a file the run made
// stays, empty. Each cut is journaled before it is made.
TEST(TakeBackCommit, RestoresEveryFileAsTheRecordSays) {
  ThreeFilesTwoOpen bench;
  EXPECT_EQ(bench.take_back(), std::vector<std::string>{});
  for (const auto& [name, bytes] : bench.at_start) EXPECT_EQ(bench.dir.read(name), bytes) << name;
  EXPECT_EQ(bench.dir.read("C"), "");
  std::optional<CommitRecord> journaled = read_record_text(bench.dir.read(commit_record_name));
  ASSERT_TRUE(journaled);
  ASSERT_EQ(journaled->cuts.size(), 3u);
  EXPECT_EQ(journaled->cuts[0].old, "A1\r\nA2\r\n");
  EXPECT_EQ(journaled->cuts[0].kept, "\x1A");
}

// A file the mailer removed or replaced since: the run's bytes went with
// the file that was there, and the take-back never touches, nor makes,
// the file now at the path.
TEST(TakeBackCommit, LeavesAFileTheMailerRemovedOrReplaced) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    ThreeFilesTwoOpen bench;
    std::filesystem::remove(bench.dir.path() / "A");
    if (replaced) {
      bench.dir.write("A.NEW", "mailer's A\r\n");
      std::filesystem::rename(bench.dir.path() / "A.NEW", bench.dir.path() / "A");
    }
    // A new file may get the number the removed one had: then it is
    // another program's bytes in the run's file, left as it is.
    const std::vector<std::string> left = bench.take_back();
    if (!replaced) {
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    EXPECT_EQ(std::filesystem::exists(bench.dir.path() / "A"), replaced);
    if (replaced) {
      EXPECT_EQ(bench.dir.read("A"), "mailer's A\r\n");
    }
    EXPECT_EQ(bench.dir.read("B"), "");
  }
}

}  // namespace
}  // namespace zandrell::testing
