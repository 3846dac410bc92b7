#include "log/appending_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/mark_put_back.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

struct AppendCase {
  std::string name;
  std::optional<std::string> before;  // nullopt: no file yet
  std::string after;                  // once "NEW\r\n" is appended
};

std::string repeated(std::size_t n, char c) { return std::string(n, c); }

TEST(AppendingFile, WritesFromTheEndOrFromTheFirstMarkInTheLast256Bytes) {
  const std::vector<AppendCase> cases = {
      {"new file", std::nullopt, "NEW\r\n"},
      {"empty file", "", "NEW\r\n"},
      {"no mark", "old\r\n", "old\r\nNEW\r\n"},
      {"mark as last byte", "old\r\n\x1A", "old\r\nNEW\r\n"},
      // A DOS tool's ECHO >> after the mark: its line kept whole, before
      // the new one, and no mark left before either.
      {"text after a mark is kept as a line before the new one", "old\x1A" "abcdefgh",
       "old\r\nabcdefgh\r\nNEW\r\n"},
      {"a line after a mark keeps its own CR LF", "old\r\n\x1A" "ECHO\r\n", "old\r\nECHO\r\nNEW\r\n"},
      {"marks after the first go too", "a\x1A" "b\x1A" "c", "a\r\nbc\r\nNEW\r\n"},
      {"marks only after the first are overwritten", "old\r\n\x1A\x1A\x1A", "old\r\nNEW\r\n"},
      {"what the new text does not reach is marked again", "old\r\n\x1A" + repeated(20, '\x1A') + "X",
       "old\r\nX\r\nNEW\r\n" + repeated(14, '\x1A')},
      {"mark exactly 256 bytes from the end", repeated(44, 'p') + "\x1A" + repeated(255, 'q'),
       repeated(44, 'p') + "\r\n" + repeated(255, 'q') + "\r\nNEW\r\n"},
      {"mark 257 bytes from the end is left alone", repeated(43, 'p') + "\x1A" + repeated(256, 'q'),
       repeated(43, 'p') + "\x1A" + repeated(256, 'q') + "\r\nNEW\r\n"},
      {"mark in a short file", "\x1A", "NEW\r\n"},
      // An editor that drops the final CR LF: the last line gets it first.
      {"a last line without its line end", "old", "old\r\nNEW\r\n"},
      {"a last line ending in a lone CR", "old\r", "old\r\nNEW\r\n"},
      {"a last line without its line end before a mark", "old\x1A\x1A", "old\r\nNEW\r\n"},
      {"no line end after a mark further back than 256 bytes", "\x1A" + repeated(256, 'q'),
       "\x1A" + repeated(256, 'q') + "\r\nNEW\r\n"},
      {"the last line before 256 marks gets its line end", repeated(44, 'p') + repeated(256, '\x1A'),
       repeated(44, 'p') + "\r\nNEW\r\n" + repeated(249, '\x1A')},
      {"many marks: what the text does not reach stays marked", "old\r\n" + repeated(100, '\x1A'),
       "old\r\nNEW\r\n" + repeated(95, '\x1A')},
      {"a DOS line after many marks", "old\r\n" + repeated(40, '\x1A') + "DOS\r\n",
       "old\r\nDOS\r\nNEW\r\n" + repeated(35, '\x1A')},
      {"a DOS line after the mark of a last line without its line end", "old\x1A" "DOS\r\n",
       "old\r\nDOS\r\nNEW\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (c.before) dir.write("FILE.LOG", *c.before);
    auto platform = make_system_platform({}, dir.path().string());
    AppendingFile file(*platform, "FILE.LOG", Place::open_log);
    file.append("NEW\r\n", Place::write_log);
    EXPECT_EQ(dir.read("FILE.LOG"), c.after);
  }
}

TEST(AppendingFile, NextAppendFollowsTheLastAndNextOpenStartsAtTheEnd) {
  ScratchDirectory dir;
  dir.write("FILE.LOG", "old\x1A" "0123456789");
  auto platform = make_system_platform({}, dir.path().string());
  {
    AppendingFile file(*platform, "FILE.LOG", Place::open_log);
    file.append("A\r\n", Place::write_log);
    file.append("B\r\n", Place::write_log);
  }
  EXPECT_EQ(dir.read("FILE.LOG"), "old\r\n0123456789\r\nA\r\nB\r\n");
  AppendingFile again(*platform, "FILE.LOG", Place::open_log);
  again.append("C\r\n", Place::write_log);
  EXPECT_EQ(dir.read("FILE.LOG"), "old\r\n0123456789\r\nA\r\nB\r\nC\r\n");
}

// Up to `most` random letters, about one in eight of them a 0x1A mark.
std::string random_bytes(std::mt19937& random, std::size_t most) {
  std::string text(random() % (most + 1), '\0');
  for (char& c : text) c = random() % 8 == 0 ? '\x1A' : static_cast<char>('A' + random() % 26);
  return text;
}

// A file kept open across rows ends up byte for byte as one opened and
// closed for every row, whatever 0x1A marks the old file and the rows hold
// and however long the bytes left past a mark are.
TEST(AppendingFile, KeptOpenAsIfReopenedEqualsReopeningForEveryRow) {
  std::mt19937 random(20261220);
  auto bytes = [&](std::size_t most) { return random_bytes(random, most); };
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

// Rows appended since a mark, the file closed and opened again between
// them or not, are taken back to the very bytes the file held at the mark:
// a 0x1A tail that a row overwrote comes back, and nothing else moves.
TEST(AppendingFile, TakeBackRestoresTheFileAsItWasAtTheMark) {
  std::mt19937 random(20261221);
  auto bytes = [&](std::size_t most) { return random_bytes(random, most); };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    ScratchDirectory dir;
    dir.write("QUEUE", bytes(700));
    auto platform = make_system_platform({}, dir.path().string());
    auto file = std::make_unique<AppendingFile>(*platform, "QUEUE", Place::open_queue_file);
    std::size_t rows = random() % 6, marked_row = random() % (rows + 1);
    AppendingFile::Mark mark;
    std::string at_mark;
    for (std::size_t r = 0; r <= rows; ++r) {
      if (r == marked_row) mark = file->mark(), at_mark = dir.read("QUEUE");
      if (r == rows) break;
      file->append(bytes(random() % 3 == 0 ? 300 : 40), Place::write_queue_file);
      file->as_if_reopened();
      if (random() % 3 == 0) file = std::make_unique<AppendingFile>(*platform, "QUEUE", Place::open_queue_file);
    }
    if (random() % 2 == 0) {
      put_back(file->raw(), mark);
    } else {
      file.reset();
      put_back(*platform->open_for_update("QUEUE", Place::take_back_queue_file), mark);
    }
    ASSERT_EQ(dir.read("QUEUE"), at_mark);
  }
}

// A row that failed part way (a full disk) is taken back as well: the mark
// holds what it overwrote.
TEST(AppendingFile, TakeBackUndoesARowWrittenOnlyInPart) {
  ScratchDirectory dir;
  const std::string old = "N T C:\\OLD.ZIP OLD.ZIP K\r\n\x1A\x1A\x1A";
  dir.write("QUEUE", old);
  auto platform = make_system_platform({}, dir.path().string());
  AppendingFile file(*platform, "QUEUE", Place::open_queue_file);
  AppendingFile::Mark mark = file.mark();
  EXPECT_EQ(mark.overwritten, "\x1A\x1A\x1A");
  // What a write cut short by a full disk leaves: the first bytes of the row.
  platform->open_for_update("QUEUE", Place::write_queue_file)->write_at(mark.position, "N T C:", Place::write_queue_file);
  put_back(file.raw(), mark);
  EXPECT_EQ(dir.read("QUEUE"), old);
}

// The mailer appends its entry at the first 0x1A left after the run's
// row, over the marks, and the file's length stays: the next row follows
// the mailer's entry rather than overwriting it.
TEST(AppendingFile, CatchUpSeesAnAppendOverTheMarksAfterTheWritePosition) {
  ScratchDirectory dir;
  dir.write("QUEUE", "old\r\n" + repeated(100, '\x1A'));
  auto platform = make_system_platform({}, dir.path().string());
  AppendingFile file(*platform, "QUEUE", Place::open_queue_file);
  file.append("ROW1\r\n", Place::write_queue_file);
  file.as_if_reopened();
  AppendingFile(*platform, "QUEUE", Place::open_queue_file).append("MAILER\r\n", Place::write_queue_file);
  EXPECT_EQ(file.catch_up(Place::write_queue_file), AppendingFile::Change::grown);
  file.append("ROW2\r\n", Place::write_queue_file);
  EXPECT_EQ(dir.read("QUEUE"), "old\r\nROW1\r\nMAILER\r\nROW2\r\n" + repeated(100 - 20, '\x1A'));
  file.as_if_reopened();
  EXPECT_EQ(file.catch_up(Place::write_queue_file), AppendingFile::Change::none);
}

// The mailer appends its entry at the end of a file that ends in a mark,
// just after the writer looked at the length and before it read the bytes
// (when the file is opened, or at a row's catch_up): the write goes at
// the mark with the mailer's entry kept before the row, never over it.
TEST(AppendingFile, AnAppendBetweenTheLengthAndTheReadIsSeen) {
  for (std::size_t nth : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(nth == 1 ? "at the open" : "at catch_up");
    ScratchDirectory dir;
    dir.write("QUEUE", "old\r\n\x1A");
    auto real = make_system_platform({}, dir.path().string());
    TestPlatform platform(*real);
    platform.before_call("read_at QUEUE", nth,
                         [&dir] { std::ofstream(dir.at("QUEUE"), std::ios::binary | std::ios::app) << "MAILER\r\n"; });
    AppendingFile file(platform, "QUEUE", Place::open_queue_file);
    EXPECT_EQ(file.catch_up(Place::write_queue_file), nth == 1 ? AppendingFile::Change::none : AppendingFile::Change::grown);
    file.append("ROW\r\n", Place::write_queue_file);
    EXPECT_EQ(dir.read("QUEUE"), "old\r\nMAILER\r\nROW\r\n");
  }
}

}  // namespace
}  // namespace zandrell::testing
