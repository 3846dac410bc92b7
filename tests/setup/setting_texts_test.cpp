#include "setup/setting_texts.h"

#include <gtest/gtest.h>

#include "config/write_settings.h"

namespace zandrell {
namespace {

TEST(ParseAddress, OneTextForTheThreeLines) {
  struct Case {
    std::string text;
    std::optional<std::array<int, 3>> address;
  };
  const Case cases[] = {
      {"2:240/5", std::array{2, 240, 5}},
      {"  21:1/0 ", std::array{21, 1, 0}},
      {"1:0/0", std::array{1, 0, 0}},
      {"32767:32767/32767", std::array{32767, 32767, 32767}},
      {"0:240/5", std::nullopt},  // no zone 0
      {"2:240/5.1", std::nullopt},  // own addresses have no point
      {"2:240", std::nullopt},
      {"240/5", std::nullopt},
      {"2:240/", std::nullopt},
      {"2:-1/5", std::nullopt},
      {"2:+1/5", std::nullopt},
      {"2:32768/5", std::nullopt},
      {"2: 240/5", std::nullopt},
      {"2:240/5/6", std::nullopt},
      {"2 240 5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<OwnAddress> address = parse_address(c.text);
    ASSERT_EQ(address.has_value(), c.address.has_value()) << c.text;
    if (!address) continue;
    auto [zone, net, node] = *c.address;
    EXPECT_EQ(*address, own_address(static_cast<std::int16_t>(zone), static_cast<std::int16_t>(net),
                                    static_cast<std::int16_t>(node)))
        << c.text;
  }
}

TEST(AddressText, ShowsWhatTheLinesReadAs) {
  EXPECT_EQ(address_text(own_address(2, 240, 5)), "2:240/5");
  EXPECT_EQ(address_text(OwnAddress{}), "");
  EXPECT_EQ(address_text({2, 240, 0, " 2", "240.0", ""}), "2:240/0");
  // A line out of range is shown as it is, so it cannot be kept by accident.
  EXPECT_EQ(address_text({0, 240, 1, "99999", "240", "1"}), "99999:240/1");
  EXPECT_FALSE(parse_address(address_text({0, 240, 1, "99999", "240", "1"})));
}

TEST(WithTrailingSeparator, AddsOnlyWhatIsMissing) {
  const std::pair<std::string, std::string> cases[] = {
      {"NETMAIL", "NETMAIL\\"},     {"C:\\DB\\NETMAIL", "C:\\DB\\NETMAIL\\"},
      {"NETMAIL\\", "NETMAIL\\"},   {"/var/spool/netmail", "/var/spool/netmail/"},
      {"mail/in/", "mail/in/"},     {"C:\\DB/NET", "C:\\DB/NET\\"},
      {"", ""},                     {"C:", "C:\\"},
  };
  for (const auto& [given, written] : cases) EXPECT_EQ(with_trailing_separator(given), written) << given;
}

TEST(ParseSwitchAndZone, AcceptOnlyWhatTheFileCanHold) {
  EXPECT_EQ(parse_y_or_n(" y "), true);
  EXPECT_EQ(parse_y_or_n("N"), false);
  EXPECT_EQ(parse_y_or_n("YES"), std::nullopt);
  EXPECT_EQ(parse_y_or_n(""), std::nullopt);
  EXPECT_EQ(parse_zone(" 2 "), "2");
  EXPECT_EQ(parse_zone("007"), "7");
  EXPECT_EQ(parse_zone("32767"), "32767");
  EXPECT_EQ(parse_zone("0"), std::nullopt);
  EXPECT_EQ(parse_zone("32768"), std::nullopt);
  EXPECT_EQ(parse_zone("2a"), std::nullopt);
  EXPECT_EQ(parse_zone(""), std::nullopt);
}

}  // namespace
}  // namespace zandrell
