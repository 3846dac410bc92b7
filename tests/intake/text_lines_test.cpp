#include "intake/text_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zandrell {
namespace {

const std::string CR = "\r", LF = "\n", NUL(1, '\0'), SOH = "\x01";

std::vector<std::string> lines_of(std::string_view text, std::size_t n) {
  std::string source = line_source(text);
  std::vector<std::string> lines;
  for (std::string_view line : split_message_lines(source, n)) lines.emplace_back(line);
  return lines;
}

// The four steps of the split, done the plain way on a copied remainder.
std::vector<std::string> plain_split(std::string remainder, std::size_t n) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = remainder.substr(0, remainder.find('\r')) + CR;
    if (line.front() == '\n') line.erase(0, 1);
    lines.push_back(line);
    if (!remainder.empty()) remainder.erase(0, 1);
    std::size_t cr = remainder.find('\r');
    if (cr != std::string::npos) remainder.erase(0, cr + 1);
  }
  return lines;
}

struct SplitCase {
  const char* name;
  std::string text;
  std::size_t n;
  std::vector<std::string> lines;
};

TEST(SplitMessageLines, SampleTexts) {
  const std::string intl = SOH + "INTL 2:3/4 2:5/6" + CR, topt = SOH + "TOPT 7" + CR;
  const std::vector<SplitCase> cases = {
      {"CR line ends", intl + topt + NUL, 3, {intl, topt, NUL + CR}},
      {"CR LF line ends", intl + LF + topt + LF + NUL, 3, {intl, topt, NUL + CR}},
      {"empty CR line hides the TOPT line", intl + CR + topt + NUL, 3, {intl, CR, NUL + CR}},
      {"empty CR LF line keeps it", intl + LF + CR + LF + topt + LF + NUL, 3, {intl, CR, topt}},
      {"no NUL at the end", SOH + "FLAGS IMM" + CR, 2, {SOH + "FLAGS IMM" + CR, CR}},
      {"remainder runs out", SOH + "A" + CR + SOH + SOH + SOH, 5, {SOH + "A" + CR, SOH + SOH + SOH + CR, SOH + SOH + CR, SOH + CR, CR}},
      {"last line without CR", SOH + "A" + CR + "BODY", 2, {SOH + "A" + CR, "BODY" + CR}},
      {"empty text", "", 2, {CR, CR}},
      {"LF alone before the end", SOH + "A" + CR + LF, 3, {SOH + "A" + CR, CR, CR}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(lines_of(c.text, c.n), c.lines) << c.name;
    EXPECT_EQ(plain_split(c.text, c.n), c.lines) << c.name << " (the plain steps)";
  }
}

TEST(SplitMessageLines, AgreesWithThePlainStepsOnAnyText) {
  const char alphabet[] = {'\x01', '\r', '\n', 'A', ' ', '\0'};
  std::mt19937 random(20261220);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    std::size_t n = control_line_count(text) + 1 + random() % 3;
    ASSERT_EQ(lines_of(text, n), plain_split(text, n)) << "text of round " << round;
  }
}

// A text of a million 0x01 bytes and no CR: each line is the rest of the
// text, so lines copied out whole would need terabytes.
TEST(SplitMessageLines, LongTextWithoutLineEndsStaysSmall) {
  std::string text(1'000'000, '\x01');
  std::string source = line_source(text);
  std::vector<std::string_view> lines = split_message_lines(source, control_line_count(text) + 1);
  ASSERT_EQ(lines.size(), 1'000'001u);
  EXPECT_EQ(lines[0].size(), 1'000'001u);
  EXPECT_EQ(lines[999'999], SOH + CR);
  EXPECT_EQ(lines[1'000'000], CR);
}

TEST(ControlLineCount, EveryByteCounts) {
  EXPECT_EQ(control_line_count(SOH + "INTL 1:2/3" + CR + "BODY " + SOH + CR + NUL + SOH), 3u);
  EXPECT_EQ(control_line_count("BODY" + CR), 0u);
}

}  // namespace
}  // namespace zandrell
