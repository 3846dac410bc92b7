#include "intake/letter_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/stored_message_builder.h"

namespace zandrell {
namespace {

using testing::control_line;

const std::string CR = "\r", LF = "\n", NUL(1, '\0');
const std::string intl = control_line("INTL 2:240/5 2:240/1");
const std::string via = control_line("Via 2:240/1 @20261220.120000");

struct Case {
  const char* name;
  std::string text;  // as stored
  std::size_t line = 0, length = 0;  // 0: no line holds a letter
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::optional<LetterLine> found = first_letter_line(c.text);
    if (c.line == 0) {
      EXPECT_FALSE(found) << c.name << ": line " << found->line << " of " << found->length;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->line, c.line) << c.name;
    EXPECT_EQ(found->length, c.length) << c.name;
  }
}

// The short texts the control-line rules take or leave are taken or left
// here the same way.
TEST(FirstLetterLine, AgreesWithTheControlLineExamples) {
  run_cases({
      {"INTL, FLAGS and a lone CR", intl + control_line("FLAGS DIR IMM") + CR},
      {"no VIA, last line OK", intl + "OK" + CR},
      {"no VIA, last line ABC", intl + "ABC" + CR, 2, 4},
      {"no VIA, last line without CR", intl + "ABC", 2, 4},
      {"ABCD before VIA", intl + "ABCD" + CR + via + NUL},
      {"ABCDE before VIA", intl + "ABCDE" + CR + via + NUL, 2, 6},
      {"a long control line before VIA", control_line("MSGID: 2:240/1.0 1234abcd") + via + NUL},
      {"lower-case Via", intl + "abcd" + CR + control_line("via 2:240/1") + NUL},
      {"an empty line among the control lines", intl + CR + control_line("TOPT 7") + NUL},
      {"the same with CR LF", intl + LF + CR + LF + control_line("TOPT 7") + LF + NUL},
      {"no NUL at the end", control_line("FLAGS IMM")},
      {"CR, LF, NUL without control lines", CR + LF + NUL},
      {"no text", ""},
      {"a NUL alone", NUL},
  });
}

// A letter on a line the control-line rules do not look at.
TEST(FirstLetterLine, FindsTheLetterOnAnyLine) {
  run_cases({
      {"text after a short first line", intl + "Hi" + CR + CR + "here are the files" + CR + NUL, 4, 19},
      {"text after an empty first line", intl + CR + "Some text" + CR + NUL, 3, 10},
      {"the same with CR LF", intl + CR + LF + "Some text" + CR + LF + NUL, 3, 10},
      {"text between control lines", intl + "Hello there" + CR + control_line("FLAGS IMM") + NUL, 2, 12},
      {"text after the VIA line", control_line("MSGID: 2:240/1.0 1234abcd") + via + "A LONG BODY" + CR + NUL, 3, 12},
      {"VIA as the first line", via + "HELLO THERE" + CR + NUL, 2, 12},
      {"a 0x01 inside a body line", "HELLO\x01" + CR, 1, 7},
      {"lines ended by LF alone", "Hi\nhere are the files\n", 1, 23},
      {"a second VIA gives no room", intl + "AB" + CR + via + "ABCD" + CR + via + NUL, 4, 5},
      {"the first long line is named", intl + "FIRST LINE" + CR + "SECOND" + CR + NUL, 2, 11},
  });
}

TEST(FirstLetterLine, ViaLinesAtTheEndAndWhatFollowsTheNul) {
  run_cases({
      {"two VIA lines at the end", intl + "AB" + CR + via + via + NUL},
      {"ABCD just before the first of two", intl + "ABCD" + CR + via + via + NUL},
      {"VIA lines with CR LF", intl + LF + "ABCD" + CR + LF + via + LF + via + LF + NUL},
      {"text after the NUL", intl + NUL + "Left in the buffer by the writer" + CR},
      {"control lines after the NUL", intl + NUL + "ABCDEFG" + CR + via},
  });
}

}  // namespace
}  // namespace zandrell
