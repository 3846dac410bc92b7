#include "log/log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell {
namespace {

using testing::ScratchDirectory;
using testing::TestPlatform;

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

// Once the log ends as after a line, each line is appended at the end as
// the system finds it, without a look at the length: another writer's line
// that comes just before one of those appends (a waiting run's, written
// without a word to this one) is kept whole, and the line follows it. The
// look stays where the end is not where a fresh open writes: a mark, a
// last line without its line end.
TEST(LogFile, LinesAppendedWithoutALookNeverGoOverAnotherWritersLine) {
  struct Case {
    std::string name;
    std::string earlier;
    std::size_t looks;  // at the length, before the first line
  };
  const Case cases[] = {{"new log", "", 0}, {"plain log", "old\r\n", 0},
                        {"log ending in a mark", "old\r\n\x1A", 1}, {"last line without its end", "old", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (!c.earlier.empty()) dir.write("ZANDRELL.LOG", c.earlier);
    std::unique_ptr<Platform> real = make_system_platform({}, dir.path().string());
    TestPlatform platform(*real);
    LogFile log(platform, "ZANDRELL.LOG", Place::open_log);
    std::size_t opened = platform.call_count();
    platform.before_call("append_at_end ZANDRELL.LOG", c.looks == 0 ? 2 : 1, [&] {
      std::ofstream(dir.at("ZANDRELL.LOG"), std::ios::binary | std::ios::app) << "WAIT\r\n";
    });
    for (const char* line : {"A1\r\n", "A2\r\n", "A3\r\n"}) log.append(line, Place::write_log);
    std::string kept = c.earlier.substr(0, c.earlier.find('\x1A'));
    if (!kept.empty() && !kept.ends_with("\r\n")) kept += "\r\n";
    EXPECT_EQ(dir.read("ZANDRELL.LOG"), kept + "A1\r\nWAIT\r\nA2\r\nA3\r\n");
    const std::vector<std::string>& calls = platform.calls();
    EXPECT_EQ(static_cast<std::size_t>(std::count(calls.begin() + static_cast<std::ptrdiff_t>(opened), calls.end(),
                                                  "length ZANDRELL.LOG")),
              c.looks);
    EXPECT_EQ(calls.back(), "append_at_end ZANDRELL.LOG");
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
