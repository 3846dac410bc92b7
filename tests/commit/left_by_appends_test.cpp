#include "commit/left_by_appends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/mark_put_back.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

// Queue files of every shape the run meets, and the rows it appends.
struct Shape {
  std::string name;
  std::string before;
};
const std::vector<Shape> shapes = {
    {"a new file", ""},
    {"lines", "N T C:\\OLD.ZIP OLD.ZIP K\r\n"},
    {"a mark", "N T C:\\OLD.ZIP OLD.ZIP K\r\n\x1A"},
    {"no final line end", "N T C:\\OLD.ZIP OLD.ZIP K"},
    {"30 marks", "N T C:\\OLD.ZIP OLD.ZIP K\r\n" + std::string(30, '\x1A')},
    {"100 marks", "N T C:\\OLD.ZIP OLD.ZIP K\r\n" + std::string(100, '\x1A')},
    {"a DOS line after 30 marks", "N T C:\\OLD.ZIP OLD.ZIP K\r\n" + std::string(30, '\x1A') + "N T C:\\D.ZIP D.ZIP K\r\n"},
    {"a DOS line after 100 marks", "N T C:\\OLD.ZIP OLD.ZIP K\r\n" + std::string(100, '\x1A') + "N T C:\\D.ZIP D.ZIP K\r\n"},
    {"no final line end, then a DOS line after marks", "N T C:\\OLD.ZIP OLD.ZIP K" + std::string(40, '\x1A') + "ECHO"},
};
const std::vector<std::string> rows = {"N T C:\\A.ZIP A.ZIP K\r\n", "N T C:\\B.ZIP B.ZIP K\r\n",
                                       "N T C:\\C.ZIP C.ZIP K\r\n"};
const std::string mailer_line = "N T C:\\MAILER\\M.ZIP M.ZIP K\r\n";

// The file as a DOS reader sees it: up to its first 0x1A.
std::string read_up_to_mark(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1A')); }

// Every moment a run's appends can be stopped at (each write torn after
// each of its bytes), and each moment after a whole row with the mailer's
// entry appended then: the record's bytes (the mark's lead, the rows) tell
// the run's bytes from the rest, and taking them back leaves the file as
// it was (or as the mailer's append alone would have left it).
TEST(LeftByAppends, EveryStopOfTheRowsInEveryShapeOfFileIsTakenBackExactly) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ScratchDirectory dir;
    dir.write("Q", shape.before);
    auto platform = make_system_platform({}, dir.path().string());
    // The file after each whole row, from the run's own writer.
    std::vector<std::string> after_row = {shape.before};
    AppendingFile::Mark mark;
    {
      AppendingFile file(*platform, "Q", Place::open_queue_file);
      mark = file.mark();
      for (const std::string& row : rows) {
        file.append(row, Place::write_queue_file);
        file.as_if_reopened();
        after_row.push_back(dir.read("Q"));
      }
    }
    std::string appended = mark.lead();
    for (const std::string& row : rows) appended += row;
    const auto stopped = [&](const std::string& bytes) {
      return std::string_view(bytes).substr(static_cast<std::size_t>(mark.position));
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // Write r goes from where the file before it and after it first differ.
      const std::string& from = after_row[r];
      const std::string& to = after_row[r + 1];
      std::size_t start = static_cast<std::size_t>(std::mismatch(from.begin(), from.end(), to.begin()).first - from.begin());
      for (std::size_t torn = start; torn <= to.size(); ++torn) {
        std::string bytes = from;
        if (bytes.size() < torn) bytes.resize(torn);
        bytes.replace(start, torn - start, to, start, torn - start);
        ASSERT_TRUE(left_by_appends(stopped(bytes), mark, appended)) << "row " << r << ", torn at " << torn;
        dir.write("Q", bytes);
        put_back(*platform->open_for_update("Q", Place::take_back_queue_file), mark);
        ASSERT_EQ(dir.read("Q"), shape.before) << "row " << r << ", torn at " << torn;
      }
    }
    // The mailer's entry after whole rows, where a fresh open puts it.
    dir.write("Q", shape.before);
    AppendingFile(*platform, "Q", Place::open_queue_file).append(mailer_line, Place::write_queue_file);
    const std::string mailer_alone = read_up_to_mark(dir.read("Q"));
    for (std::size_t r = 1; r <= rows.size(); ++r) {
      SCOPED_TRACE("after row " + std::to_string(r));
      dir.write("Q", after_row[r]);
      AppendingFile(*platform, "Q", Place::open_queue_file).append(mailer_line, Place::write_queue_file);
      std::string bytes = dir.read("Q");
      EXPECT_FALSE(left_by_appends(stopped(bytes), mark, appended));
      std::size_t rows_end = rows_before_others(stopped(bytes), mark, appended);
      ASSERT_GT(rows_end, 0u);
      // The rows cut out, the mailer's bytes after them kept.
      const std::size_t own_from = static_cast<std::size_t>(mark.position + mark.lead().size());
      const std::size_t own_to = static_cast<std::size_t>(mark.position + rows_end);
      EXPECT_EQ(read_up_to_mark(bytes.substr(0, own_from) + bytes.substr(own_to)), mailer_alone);
    }
  }
}

// Bytes another program wrote in place of the run's are not the run's: the
// file is left as it is.
TEST(LeftByAppends, AnotherProgramsBytesAreNotTheRuns) {
  AppendingFile::Mark mark{26, 26, "", ""};
  const std::string appended = rows[0];
  EXPECT_FALSE(left_by_appends(mailer_line, mark, appended));
  EXPECT_EQ(rows_before_others(mailer_line, mark, appended), 0u);
  // A piece of the row, then another's bytes: no whole row to cut.
  EXPECT_EQ(rows_before_others("N T C:\\A" + mailer_line, mark, appended), 0u);
  AppendingFile::Mark marks{126, 26, std::string(100, '\x1A'), ""};
  EXPECT_FALSE(left_by_appends(mailer_line + std::string(100 - mailer_line.size(), '\x1A'), marks, appended));
}

}  // namespace
}  // namespace zandrell::testing
