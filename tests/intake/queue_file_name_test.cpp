#include "intake/queue_file_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zandrell {
namespace {

TEST(Base36Digits, ThreeDigitsMostSignificantFirstOrNoneWhenTooLarge) {
  struct Case {
    std::uint16_t n;
    std::optional<std::string> digits;
  };
  const Case cases[] = {
      {0, "000"},     {35, "00Z"},     {36, "010"},           {1295, "0ZZ"},          {1296, "100"},
      {1332, "110"},  {46655, "ZZZ"},  {46656, std::nullopt}, {65535, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base36_digits(c.n), c.digits) << "n = " << c.n;
}

MessageRow row_to(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
  MessageRow row;
  row.dest_zone = zone;
  row.dest_net = net;
  row.dest_node = node;
  row.dest_point = point;
  return row;
}

TEST(QueueFileName, PointFormOrZoneNetNodeFormOrNone) {
  struct Case {
    const char* name;
    MessageRow row;
    std::optional<std::string> queue_name;
  };
  const Case cases[] = {
      {"2:240/5", row_to(2, 240, 5, 0), "Q-00206O.005"},
      {"point 7, whatever the node", row_to(2, 240, 1, 7), "Q-POINT.007"},
      {"point 7 of a node that does not fit", row_to(50000, 50000, 50000, 7), "Q-POINT.007"},
      {"1:1332/36", row_to(1, 1332, 36, 0), "Q-001110.010"},
      {"1:1296/0", row_to(1, 1296, 0, 0), "Q-001100.000"},
      {"largest that fits", row_to(46655, 46655, 46655, 0), "Q-ZZZZZZ.ZZZ"},
      {"zone too large", row_to(46656, 240, 5, 0), std::nullopt},
      {"net too large", row_to(2, 46656, 5, 0), std::nullopt},
      {"node too large", row_to(2, 240, 65535, 0), std::nullopt},
      {"point too large", row_to(2, 240, 1, 46656), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(queue_file_name(c.row), c.queue_name) << c.name;
}

}  // namespace
}  // namespace zandrell
