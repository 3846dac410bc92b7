#include "log/log_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell {
namespace {

using testing::ScratchDirectory;

// A running run's log and a waiting run's line in it, between two of the
// running run's lines: the waiting line is kept, and the next line
// follows it, where a fresh open would have put it; the DOS end-of-file
// mark is written over, as by every line.
TEST(LogFile, LineAnotherRunAppendedMeanwhileIsKeptAndFollowed) {
  struct Case {
    std::string name;
    std::string earlier;
    std::string after;  // the file once the three lines are in
  };
  const Case cases[] = {
      {"plain log", "old\r\n", "old\r\nA1\r\nWAIT\r\nA2\r\n"},
      {"log ending in a mark", "old\r\n\x1A", "old\r\nA1\r\nWAIT\r\nA2\r\n"},
      {"new log", "", "A1\r\nWAIT\r\nA2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (!c.earlier.empty()) dir.write("ZANDRELL.LOG", c.earlier);
    std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string());
    LogFile running(*platform, "ZANDRELL.LOG", Place::open_log);
    running.append("A1\r\n", Place::write_log);
    LogFile(*platform, "ZANDRELL.LOG", Place::open_log).append("WAIT\r\n", Place::write_log);
    running.append("A2\r\n", Place::write_log);
    EXPECT_EQ(dir.read("ZANDRELL.LOG"), c.after);
  }
}

// The rule the queue files follow (end_of_file_mark.h): a torn last line
// gets its line end before the run's first line; a DOS tool's line written
// after the mark is kept whole before it, what the lines do not reach of
// it marked again; while nobody else writes, the lines follow one another.
TEST(LogFile, NoLineIsJoinedToAnotherOrTorn) {
  struct Case {
    std::string name;
    std::string earlier;
    std::string after;  // the file once the two lines are in
  };
  const Case cases[] = {
      {"a last line without its line end", "old", "old\r\nA1\r\nA2\r\n"},
      {"a last line ending in a lone CR", "old\r", "old\r\nA1\r\nA2\r\n"},
      {"a DOS tool's line after the mark", "old\r\n\x1A" "ECHO xxxxxxxxxx\r\n", "old\r\nECHO xxxxxxxxxx\r\nA1\r\nA2\r\n"},
      {"a DOS tool's line after many marks", "old\r\n" + std::string(40, '\x1A') + "ECHO\r\n",
       "old\r\nECHO\r\nA1\r\nA2\r\n" + std::string(32, '\x1A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.write("ZANDRELL.LOG", c.earlier);
    std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string());
    LogFile log(*platform, "ZANDRELL.LOG", Place::open_log);
    log.append("A1\r\n", Place::write_log);
    log.append("A2\r\n", Place::write_log);
    EXPECT_EQ(dir.read("ZANDRELL.LOG"), c.after);
  }
}

}  // namespace
}  // namespace zandrell
