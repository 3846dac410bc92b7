#include "intake/control_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "intake/text_lines.h"
#include "support/stored_message_builder.h"

namespace zandrell {
namespace {

using testing::control_line;

const std::string CR = "\r", NUL(1, '\0');

// Main address 2:240/1; entry 3 is 2:240/7, entry 5 has net -1.
Settings own_settings() {
  Settings settings;
  settings.default_zone = "2";
  settings.own_addresses[0] = {2, 240, 1, "2", "240", "1"};
  settings.own_addresses[3] = {2, 240, 7, "2", "240", "7"};
  settings.own_addresses[5] = {2, -1, 9, "2", "-1", "9"};
  return settings;
}

struct Case {
  const char* name;
  std::string text;  // the message text, upper-cased
  std::uint16_t net = 240, node = 5;
  Rule rule = Rule::taken;
  // Checked only when the message is taken.
  std::uint16_t zone = 2, point = 0;
  std::uint8_t immediate = 0;
  std::string default_zone = "2";
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Settings settings = own_settings();
    settings.default_zone = c.default_zone;
    // What is left in the row from an earlier message must be overwritten.
    MessageRow row;
    row.dest_net = c.net, row.dest_node = c.node;
    row.dest_zone = 999, row.dest_point = 999, row.immediate = 1;
    std::string source = line_source(c.text);
    std::vector<std::string_view> lines = split_message_lines(source, control_line_count(c.text) + 1);
    EXPECT_EQ(apply_control_lines(lines, settings, row).rule, c.rule) << c.name;
    if (c.rule != Rule::taken) continue;
    EXPECT_EQ(row.dest_zone, c.zone) << c.name;
    EXPECT_EQ(row.dest_point, c.point) << c.name;
    EXPECT_EQ(row.immediate, c.immediate) << c.name;
    EXPECT_EQ(row.dest_net, c.net) << c.name << ": the net stays as the header gave it";
    EXPECT_EQ(row.dest_node, c.node) << c.name << ": the node stays as the header gave it";
  }
}

const std::string intl = control_line("INTL 2:240/5 2:240/1");
const std::string via = control_line("VIA 2:240/1 @20261220.120000");

TEST(ApplyControlLines, EmptyBodyTest) {
  const Rule body = Rule::body_not_empty;
  run_cases({
      {"INTL, FLAGS and a lone CR", intl + control_line("FLAGS DIR IMM") + CR, 240, 5, Rule::taken, 2, 0, 1},
      {"no VIA, last line OK", intl + "OK" + CR},
      {"no VIA, last line ABC", intl + "ABC" + CR, 240, 5, body},
      {"no VIA, last line without CR", intl + "ABC", 240, 5, body},
      {"VIA after ABCD", intl + "ABCD" + CR + via + NUL},
      {"VIA after ABCDE", intl + "ABCDE" + CR + via + NUL, 240, 5, body},
      {"VIA after a long control line", control_line("MSGID: 2:240/1.0 1234abcd") + via + "A LONG BODY AFTER" + CR},
      {"only the first VIA counts (passes)", intl + "ABCD" + CR + via + "ABCDEFGH" + CR + via + NUL},
      {"only the first VIA counts (skips)", intl + "ABCDEFGH" + CR + via + "AB" + CR + via + NUL, 240, 5, body},
      {"VIA as the first line", via + "HELLO THERE" + CR + NUL},
      {"VIA keyword too short to match", intl + "ABCD" + CR + control_line("VI") + NUL, 240, 5, body},
  });
}

TEST(ApplyControlLines, DestinationZone) {
  run_cases({
      {"five digits", control_line("INTL 12345:1/1 1:1/1") + NUL, 1, 1, Rule::taken, 12345},
      {"six digits, low 16 bits", control_line("INTL 123456:1/1 1:1/1") + NUL, 1, 1, Rule::taken, 57920},
      {"eleven digits: only six read", control_line("INTL 12345678901:1/1 1:1/1") + NUL, 1, 1, Rule::taken, 57920},
      {"no blank after the keyword", control_line("INTL2:240/5") + NUL, 240, 5, Rule::taken, 0},
      {"two blanks after the keyword", control_line("INTL  3:240/5 2:240/1") + NUL, 240, 5, Rule::taken, 3},
      {"line too short for a zone", control_line("INTL") + NUL, 240, 5, Rule::taken, 0},
      {"only the first INTL", control_line("INTL 4:1/1 2:2/2") + control_line("INTL 5:1/1 2:2/2") + NUL, 1, 1, Rule::taken, 4},
      {"no INTL: default zone", control_line("FLAGS DIR") + NUL, 240, 5, Rule::taken, 3, 0, 0, "3"},
      {"zone beyond 32 bits", control_line("INTL 9E9:1/1 1:1/1") + NUL, 1, 1, Rule::number_too_large},
      {"default zone beyond 32 bits", control_line("FLAGS DIR") + NUL, 240, 5, Rule::number_too_large, 0, 0, 0, "12345678901"},
  });
}

TEST(ApplyControlLines, PointAndOwnAddresses) {
  const Rule take = Rule::taken, own = Rule::own_address, other_node = Rule::point_of_other_node;
  const std::string topt7 = control_line("TOPT 7");
  // INTL lines that agree with the header's net and node.
  const std::string intl_1 = control_line("INTL 2:240/1 2:240/1"), intl_7 = control_line("INTL 2:240/7 2:240/1"),
                    intl_8 = control_line("INTL 2:240/8 2:240/1");
  run_cases({
      {"TOPT 7 to the main address", intl_1 + topt7 + NUL, 240, 1, take, 2, 7},
      {"TOPT 7 to entry 3", topt7 + NUL, 240, 7, other_node},
      {"TOPT 7 to a node that is no own address", topt7 + NUL, 240, 5, other_node},
      {"TOPT 7 to the main net/node in another zone", control_line("INTL 3:240/1 2:240/1") + topt7 + NUL, 240, 1, other_node},
      {"TOPT without a blank", control_line("TOPT") + NUL, 240, 1, take, 2, 0},
      {"TOPT with text after the number", control_line("TOPT 12 XYZ") + NUL, 240, 1, take, 2, 12},
      {"TOPT beyond 32 bits", control_line("TOPT 12345678901") + NUL, 240, 1, Rule::number_too_large},
      {"TOPT beyond 32 bits to another node", control_line("TOPT 12345678901") + NUL, 240, 5, other_node},
      {"no TOPT, to the main address", intl_1 + NUL, 240, 1, own},
      {"no TOPT, to entry 3", intl_7 + NUL, 240, 7, own},
      {"no TOPT, to no own address", intl_8 + NUL, 240, 8, take},
      {"configured net -1 against header net 65535", control_line("INTL 2:65535/9 2:240/1") + NUL, 65535, 9, take},
      {"configured net -1 against header net 65535, with TOPT", topt7 + NUL, 65535, 9, other_node},
      // A number beyond 32 bits is no reason to keep a message that another
      // rule leaves anyway: a zone beyond 32 bits is no main address.
      {"zone beyond 32 bits, with TOPT", control_line("INTL 9E9:240/1 2:240/1") + topt7 + NUL, 240, 1, other_node},
      {"body and a zone beyond 32 bits", control_line("INTL 9E9:240/5 2:240/1") + "HELLO" + CR, 240, 5,
       Rule::body_not_empty},
  });
}

// A zone gate's message: the header names the gate, the INTL line the
// addressee. Written Z:N/F, the INTL line's net and node are the
// destination's, and the own-address and point rules look at them; the
// zone is read as ever, from its fixed field.
TEST(ApplyControlLines, ZoneGateDestination) {
  struct GateCase {
    const char* name;
    std::string text;
    std::uint16_t header_net, header_node;
    Rule rule;
    std::uint16_t zone, net, node, point = 0;
  };
  const std::string nul = NUL;
  const GateCase cases[] = {
      {"GoldED+ via the zone gate 2:2/3", control_line("INTL 3:633/280 2:240/1") + nul, 2, 3, Rule::taken, 3, 633, 280},
      {"the INTL line agrees with the header", control_line("INTL 3:633/280 2:240/1") + nul, 633, 280, Rule::taken, 3,
       633, 280},
      {"two blanks after the keyword", control_line("INTL  3:633/280 2:240/1") + nul, 2, 3, Rule::taken, 3, 633, 280},
      {"the INTL line alone", control_line("INTL 3:633/280") + nul, 2, 3, Rule::taken, 3, 633, 280},
      {"leading zeros", control_line("INTL 3:000633/0280 2:240/1") + nul, 2, 3, Rule::taken, 3, 633, 280},
      {"65535 at most", control_line("INTL 65535:65535/65535 2:240/1") + nul, 2, 3, Rule::taken, 65535, 65535, 65535},
      // Not written Z:N/F: the header's net and node stay.
      {"a net beyond 65535", control_line("INTL 3:65536/280 2:240/1") + nul, 2, 3, Rule::taken, 3, 2, 3},
      {"a net beyond 65535 in eleven digits", control_line("INTL 3:99999999999/280 2:240/1") + nul, 2, 3, Rule::taken, 3,
       2, 3},
      {"a zone beyond 65535", control_line("INTL 65536:633/280 2:240/1") + nul, 2, 3, Rule::taken, 0, 2, 3},
      {"a point", control_line("INTL 3:633/280.1 2:240/1") + nul, 2, 3, Rule::taken, 3, 2, 3},
      {"no node", control_line("INTL 3:633 2:240/1") + nul, 2, 3, Rule::taken, 3, 2, 3},
      {"a sign", control_line("INTL 3:-633/280 2:240/1") + nul, 2, 3, Rule::taken, 3, 2, 3},
      {"a letter in a number", control_line("INTL 3:63A/280 2:240/1") + nul, 2, 3, Rule::taken, 3, 2, 3},
      {"no blank after the keyword", control_line("INTL3:633/280 2:240/1") + nul, 2, 3, Rule::taken, 0, 2, 3},
      {"only the first INTL line", control_line("INTL 3:5/6") + control_line("INTL 3:633/280") + nul, 2, 3,
       Rule::taken, 3, 5, 6},
      // The rules that look at the destination look at the INTL line's.
      {"through a gate to our main address", control_line("INTL 2:240/1 2:240/9") + nul, 2, 3, Rule::own_address, 2,
       240, 1},
      {"from our main address to a node", control_line("INTL 2:240/8 2:240/1") + nul, 240, 1, Rule::taken, 2, 240, 8},
      {"a point of our main address through a gate",
       control_line("INTL 2:240/1 2:240/9") + control_line("TOPT 7") + nul, 2, 3, Rule::taken, 2, 240, 1, 7},
      {"a point of another node", control_line("INTL 2:240/8 2:240/1") + control_line("TOPT 7") + nul, 240, 1,
       Rule::point_of_other_node, 2, 240, 8},
  };
  for (const GateCase& c : cases) {
    MessageRow row;
    row.dest_net = c.header_net, row.dest_node = c.header_node;
    std::string source = line_source(c.text);
    std::vector<std::string_view> lines = split_message_lines(source, control_line_count(c.text) + 1);
    EXPECT_EQ(apply_control_lines(lines, own_settings(), row).rule, c.rule) << c.name;
    EXPECT_EQ(row.dest_zone, c.zone) << c.name;
    EXPECT_EQ(row.dest_net, c.net) << c.name;
    EXPECT_EQ(row.dest_node, c.node) << c.name;
    if (c.rule == Rule::taken) {
      EXPECT_EQ(row.dest_point, c.point) << c.name;
    }
  }
}

TEST(ApplyControlLines, ImmediateFlag) {
  const Rule take = Rule::taken;
  run_cases({
      {"FLAGS IMM", control_line("FLAGS IMM") + NUL, 240, 5, take, 2, 0, 1},
      {"FLAGS DIR,IMM", control_line("FLAGS DIR,IMM") + NUL, 240, 5, take, 2, 0, 1},
      {"FLAGS DIR", control_line("FLAGS DIR") + NUL, 240, 5, take, 2, 0, 0},
      {"IMM inside a longer flag", control_line("FLAGS XIMMY") + NUL, 240, 5, take, 2, 0, 1},
      {"only the first FLAGS", control_line("FLAGS DIR") + control_line("FLAGS IMM") + NUL, 240, 5, take, 2, 0, 0},
      {"no FLAGS", intl + NUL, 240, 5, take, 2, 0, 0},
      {"IMM in another line only", control_line("FLAGS DIR") + control_line("MSGID IMM") + NUL, 240, 5, take, 2, 0, 0},
  });
}

TEST(FindControlLine, FirstLineThatBeginsWithTheKey) {
  std::vector<std::string_view> lines = {"\x01" "FLAG\r", "\x01" "FLAGS\r", " \x01" "FLAGS X\r", "\x01" "FLAGS Y\r"};
  EXPECT_EQ(find_control_line(lines, "\x01" "FLAGS"), 2u);
  EXPECT_EQ(find_control_line(lines, "\x01" "FLAGS "), 4u);
  EXPECT_EQ(find_control_line(lines, "\x01" "INTL"), 0u);
}

}  // namespace
}  // namespace zandrell
