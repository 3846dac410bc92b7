#include "commit/commit_record.h"

#include <gtest/gtest.h>

namespace zandrell::testing {
namespace {

CommitRecord example() {
  CommitRecord record;
  // Written over a 0x1A mark; the second file's bytes are not plain lines.
  record.queue_files.push_back({"QUEUE\\Q-00206O.005", {48, 47, "\x1A", ""},
                                "C T C:\\OUT\\CRASH.ZIP CRASH.ZIP K\r\nN T C:\\OUT\\A B.ZIP A B.ZIP K\r\n"});
  record.queue_files.push_back({"QUEUE\\Q-POINT.003", {0, 0, "", ""}, std::string("N T X\x1B K\r\nN T Y", 14)});
  // Its last line had no line end: the run's first row comes after one.
  record.queue_files.push_back({"QUEUE\\Q-00206O.007", {9, 9, "", "\r\n"}, "\r\nN T C:\\B.ZIP B.ZIP K\r\n"});
  // A path that begins with the hex mark is written in hex too.
  record.copies = {"TICOUT\\0A1B2C3D.TIC", "=TIC\\A.TIC"};
  RecordedMessage m;
  m.path = "NETMAIL\\1 2.MSG";
  m.as_read.identity = {2049, 1311};
  m.as_read.length = 234;
  m.as_read.modified.ticks = -1766230000000000000;
  m.attributes = 0x8191;
  m.header_check = 18'000'000'000'000'000'001u;
  m.row_end = 34;  // the first line of the first file
  // A netmail name may hold a CR LF, which would end its line: here with a
  // line that would end the record after it.
  RecordedMessage forged = m;
  forged.path = "NETMAIL\\9\r\nEND\r\n.MSG";
  forged.row_begin = 34;
  forged.row_end = record.queue_files[0].appended.size();
  record.messages = {m, forged};
  return record;
}

void expect_same(const CommitRecord& a, const CommitRecord& b) {
  ASSERT_EQ(a.queue_files.size(), b.queue_files.size());
  for (std::size_t i = 0; i < a.queue_files.size(); ++i) {
    EXPECT_EQ(a.queue_files[i].path, b.queue_files[i].path);
    EXPECT_EQ(a.queue_files[i].at_start.length, b.queue_files[i].at_start.length);
    EXPECT_EQ(a.queue_files[i].at_start.position, b.queue_files[i].at_start.position);
    EXPECT_EQ(a.queue_files[i].at_start.overwritten, b.queue_files[i].at_start.overwritten);
    EXPECT_EQ(a.queue_files[i].at_start.line_end, b.queue_files[i].at_start.line_end);
    EXPECT_EQ(a.queue_files[i].appended, b.queue_files[i].appended);
  }
  EXPECT_EQ(a.copies, b.copies);
  ASSERT_EQ(a.messages.size(), b.messages.size());
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    EXPECT_EQ(a.messages[i].path, b.messages[i].path);
    EXPECT_EQ(a.messages[i].as_read.identity, b.messages[i].as_read.identity);
    EXPECT_EQ(a.messages[i].as_read.length, b.messages[i].as_read.length);
    EXPECT_EQ(a.messages[i].as_read.modified, b.messages[i].as_read.modified);
    EXPECT_EQ(a.messages[i].attributes, b.messages[i].attributes);
    EXPECT_EQ(a.messages[i].header_check, b.messages[i].header_check);
    EXPECT_EQ(a.messages[i].queue_file, b.messages[i].queue_file);
    EXPECT_EQ(a.messages[i].row_begin, b.messages[i].row_begin);
    EXPECT_EQ(a.messages[i].row_end, b.messages[i].row_end);
  }
  EXPECT_EQ(a.committed, b.committed);
}

// Read back exactly as written, open or committed; and the committed
// state line, written in place over the open one, gives the committed
// record: the state changes with one write of one line.
TEST(CommitRecord, ReadsBackWhatItWroteAndTheStateChangesInPlace) {
  CommitRecord record = example();
  std::string text = record_text(record);
  std::optional<CommitRecord> read = read_record_text(text);
  ASSERT_TRUE(read) << text;
  expect_same(record, *read);
  EXPECT_NE(text.find("\r\nLINE C T C:\\OUT\\CRASH.ZIP CRASH.ZIP K\r\n"), std::string::npos) << "a sysop can read it";
  EXPECT_NE(text.find(" 33169 18000000000000000001 NETMAIL\\1 2.MSG\r\n"), std::string::npos)
      << "a plain path as it is";
  EXPECT_NE(text.find("\r\nROW 1\r\nLINE C T C:\\OUT\\CRASH.ZIP"), std::string::npos) << "each row said";
  EXPECT_EQ(text.find("\r\nEND\r\n.MSG"), std::string::npos) << "a name's CR LF never in the text";

  std::string line = committed_state_line(1);
  text.replace(state_line_offset(), line.size(), line);
  record.committed = 1;
  EXPECT_EQ(text, record_text(record));
  read = read_record_text(text);
  ASSERT_TRUE(read);
  expect_same(record, *read);
}

// Anything but a whole record as written makes no sense: no part of it is
// acted on.
TEST(CommitRecord, AnythingElseMakesNoSense) {
  const std::string good = record_text(example());
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no END", changed("END\r\n", "")},
      {"bytes after END", good + "X"},
      {"another header", changed("RECORD 2", "RECORD 1")},
      {"an unknown state", changed("STATE OPEN", "STATE SHUT")},
      {"an unknown line", changed("COPY ", "KOPY ")},
      {"a queue file without its START", changed("START 0 0 - -\r\n", "")},
      {"a START twice", changed("START 0 0 - -\r\n", "START 0 0 - -\r\nSTART 0 0 - -\r\n")},
      {"a START before any QUEUE", changed("QUEUE QUEUE\\Q-00206O.005\r\n", "")},
      {"a length that is no number", changed("START 48 47", "START 4x 47")},
      {"a position past the length", changed("START 48 47 1A", "START 48 49 1A")},
      {"overwritten bytes of the wrong length", changed("START 48 47 1A", "START 48 46 1A")},
      {"odd hexadecimal", changed("START 48 47 1A", "START 48 47 1")},
      {"a START without its line end", changed("START 48 47 1A -", "START 48 47 1A")},
      {"a line end that is none", changed("START 9 9 - 0D0A", "START 9 9 - 41")},
      {"a line end longer than CR LF", changed("START 9 9 - 0D0A", "START 9 9 - 0D0A0D0A")},
      {"a line end at the start of a file", changed("START 0 0 - -", "START 0 0 - 0D0A")},
      {"a message without its path", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " 18000000000000000001")},
      {"a message without its header check", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " NETMAIL\\1 2.MSG")},
      {"a path of no bytes in hex", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " 18000000000000000001 =-")},
      {"a path in odd hexadecimal", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " 18000000000000000001 =4E4")},
      {"a message without its row", changed("ROW 2\r\n", "")},
      {"a row twice", changed("ROW 2\r\n", "ROW 1\r\n")},
      {"a row of no message", changed("ROW 2\r\n", "ROW 3\r\n")},
      {"a row before its START", changed("START 48 47 1A -\r\nROW 1\r\n", "ROW 1\r\nSTART 48 47 1A -\r\n")},
      {"more committed than listed", changed("STATE OPEN  ", "STATE COMMITTED 3")},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(read_record_text(text)) << name << "\n" << text;
}

}  // namespace
}  // namespace zandrell::testing
