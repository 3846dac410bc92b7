#include "config/config_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell {
namespace {

using testing::ScratchDirectory;

// File bytes and the lines read from them before the file has no more.
struct Case {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::string long_run(4095, 'x');  // puts a CR LF across the reader's piece boundary

const std::vector<Case> cases = {
    {"empty file", "", {}},
    {"CR LF lines", "a\r\nb\r\n", {"a", "b"}},
    {"last line without line end", "a\r\nb", {"a", "b"}},
    {"CR alone ends a line", "a\rb", {"a", "b"}},
    {"only the LF right after a CR is skipped", "a\r\n\nb\r\n", {"a", "\nb"}},
    {"LF-only lines are one line", "a\nb\nc\n", {"a\nb\nc\n"}},
    {"LF-only up to the first CR", "a\nb\rc", {"a\nb", "c"}},
    {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"empty lines", "\r\n\r\n", {"", ""}},
    {"blanks and tabs kept", " a \t\r\n\t", {" a \t", "\t"}},
    {"0x1A ends a line and is not taken", "a\r\nb\x1A" "c\r\n", {"a", "b"}},
    {"0x1A at a line start", "a\r\n\x1A" "b\r\n", {"a"}},
    {"0x1A first", "\x1A", {}},
    {"NUL is an ordinary byte", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    {"line end across a piece boundary", long_run + "\r\ny", {long_run, "y"}},
    {"CR at a piece end, LF after it", std::string(4095, 'z') + "\r\n", {std::string(4095, 'z')}},
    {"line longer than a piece", std::string(9000, 'q') + "\r\nr", {std::string(9000, 'q'), "r"}},
};

TEST(ConfigLineReader, ReadsLinesTheDosWayAndNoneAtTheEnd) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.write("LINES.TXT", c.bytes);
    auto platform = make_system_platform({}, dir.path().string());
    auto file = platform->open_for_reading("LINES.TXT", Place::open_configuration);
    ASSERT_NE(file, nullptr);
    ConfigLineReader reader(*file);
    for (const std::string& expected : c.lines) EXPECT_EQ(reader.next_line(Place::read_configuration), expected);
    // At the end (or at a 0x1A byte), every further read finds no line.
    for (int again = 0; again < 2; ++again) EXPECT_EQ(reader.next_line(Place::read_configuration), std::nullopt);
  }
}

}  // namespace
}  // namespace zandrell
