#include <gtest/gtest.h>

#include <string>

#include "queue/queue_entries.h"
#include "queue/row_entries.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(PriorityPrefix, CrashBeforeHoldBeforeImmediateBeforeNormal) {
  struct Case {
    const char* name;
    std::uint16_t attributes;
    std::uint8_t immediate;
    const char* prefix;
  };
  const Case cases[] = {
      {"nothing", local_attach, 0, "N T "},
      {"crash", local_attach | crash_bit, 0, "C T "},
      {"hold", local_attach | hold_bit, 0, "H T "},
      {"crash and hold", crash_bit | hold_bit, 0, "C T "},
      {"crash and immediate", crash_bit, 1, "C T "},
      {"crash, hold and immediate", crash_bit | hold_bit, 1, "C T "},
      {"hold and immediate", hold_bit, 1, "H T "},
      {"immediate", local_attach, 1, "I T "},
      {"immediate 2", local_attach, 2, "N T "},
      {"immediate 255", 0, 255, "N T "},
      {"every other bit", static_cast<std::uint16_t>(~(crash_bit | hold_bit)), 0, "N T "},
  };
  for (const Case& c : cases) EXPECT_EQ(priority_prefix(c.attributes, c.immediate), c.prefix) << c.name;
}

TEST(NamePart, TextAfterTheLastSeparatorOfTheLastTwelveCharacters) {
  struct Case {
    const char* path;
    const char* name_part;
  };
  const Case cases[] = {
      {"C:\\OUT\\REPORT.ZIP", "REPORT.ZIP"},
      {"A.ZIP", "A.ZIP"},
      {"ET\\IN\\AB.TIC", "AB.TIC"},             // a TIC name cut to 12 characters
      {"TICOUT\\ET\\IN\\AB.TIC", "AB.TIC"},     // and the path of its copy
      {"C:\\IN\\AB.TIC", "AB.TIC"},             // exactly 12 characters
      {"C:\\OUT\\VERYLONGNAME.ZIP", "LONGNAME.ZIP"},  // no "\" in the last 12
      {"ABCDEFGHIJKLMN", "CDEFGHIJKLMN"},
      {"C:/OUT/A.ZIP", "A.ZIP"},                // "/" separates as well
      {"/SRV/OUT/A.ZIP", "A.ZIP"},
      {"C:\\OUT/SUB\\AB.ZIP", "AB.ZIP"},          // the last of either kind
      {"D:\\IN/SUB/AB.ZIP", "AB.ZIP"},
      {"/VERY/LONGNAME.ZIP", "LONGNAME.ZIP"},  // no separator in the last 12
      {"C:\\OUT\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(name_part(c.path), c.name_part) << c.path;
}

TEST(ProgressFill, PathStartsOnTheNextMultipleOfFourteenCountingTheStamp) {
  // The path's column for each address length; an address that ends exactly
  // on a multiple of 14 (lengths 10 and 24) is followed by a full 14.
  for (std::size_t length = 1; length <= 30; ++length) {
    std::size_t column = length <= 9 ? 28 : length <= 23 ? 42 : 56;
    EXPECT_EQ(18 + length + progress_fill(length), column) << "address length " << length;
  }
}

TEST(ProgressText, AddressInDecimalFillThenPath) {
  struct Case {
    std::uint16_t zone, net, node, point;
    const char* address;
    std::size_t blanks;
  };
  const Case cases[] = {
      {2, 240, 5, 0, "2:240/5.0", 1},
      {2, 240, 10, 0, "2:240/10.0", 14},  // ends exactly on column 28
      {2, 240, 105, 0, "2:240/105.0", 13},
      {0, 0, 0, 0, "0:0/0.0", 3},
      {65535, 65535, 65535, 65535, "65535:65535/65535.65535", 1},
  };
  for (const Case& c : cases) {
    MessageRow row;
    row.dest_zone = c.zone;
    row.dest_net = c.net;
    row.dest_node = c.node;
    row.dest_point = c.point;
    EXPECT_EQ(progress_text(row, "C:\\OUT\\NEWS.ZIP"),
              std::string(c.address) + std::string(c.blanks, ' ') + "C:\\OUT\\NEWS.ZIP")
        << c.address;
  }
}

}  // namespace
}  // namespace zandrell::testing
