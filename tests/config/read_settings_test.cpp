#include "config/read_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"

namespace zandrell {
namespace {

using testing::ConfigurationBuilder;
using testing::ScratchDirectory;

std::string without_last_line_end(std::string text) { return text.substr(0, text.size() - 2); }

// The first `count` lines of a text of CR LF lines.
std::string first_lines(const std::string& text, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(0, at);
}

ConfigurationBuilder with_line_6(std::string text) {
  ConfigurationBuilder b;
  b.include_non_local = std::move(text);
  return b;
}

struct Reading {
  std::optional<Settings> settings;
  std::optional<Failure> failure;
};

Reading read_file(const std::string& bytes) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", bytes);
  auto platform = make_system_platform({}, dir.path().string());
  try {
    return {read_settings(*platform), std::nullopt};
  } catch (const Failure& f) {
    return {std::nullopt, f};
  }
}

struct FailingCase {
  std::string name;
  std::string bytes;
  int number;
  Place place;
};

TEST(ReadSettings, FailsOnTooFewLinesAndOutOfRangeNumbers) {
  const std::string good = ConfigurationBuilder{}.text();
  const std::vector<FailingCase> cases = {
      {"36 lines", first_lines(good, 36), 62, Place::read_configuration},
      {"36 lines and a lone 0x1A", first_lines(good, 36) + "\x1A", 62, Place::read_configuration},
      {"LF-only line ends", [&] {
         std::string lf = good;
         for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
         return lf;
       }(), 62, Place::read_configuration},
      {"0x1A before line 37", first_lines(good, 20) + "\x1A" + good.substr(first_lines(good, 20).size()), 62,
       Place::read_configuration},
      {"empty file", "", 62, Place::read_configuration},
      {"address 32768", ConfigurationBuilder{}.own(0, "2", "32768", "1").text(), 6, Place::configuration_number},
      {"address 32767.5", ConfigurationBuilder{}.own(9, "2", "1", "32767.5").text(), 6, Place::configuration_number},
      {"address -32769", ConfigurationBuilder{}.own(4, "-32769", "1", "1").text(), 6, Place::configuration_number},
      // All 37 lines are read before any number is converted.
      {"too few lines wins over a bad number", first_lines(ConfigurationBuilder{}.own(0, "99999", "1", "1").text(), 36),
       62, Place::read_configuration},
  };
  for (const FailingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reading r = read_file(c.bytes);
    ASSERT_TRUE(r.failure.has_value());
    EXPECT_EQ(r.failure->number(), c.number);
    EXPECT_EQ(r.failure->place(), c.place);
  }
}

TEST(ReadSettings, MissingFileIsFailure53) {
  ScratchDirectory dir;
  auto platform = make_system_platform({}, dir.path().string());
  try {
    (void)read_settings(*platform);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 53);
    EXPECT_EQ(f.place(), Place::open_configuration);
  }
}

TEST(ReadSettings, ThirtySevenLinesWithoutFinalLineEndAreReadWhole) {
  ConfigurationBuilder b;
  b.own(9, "3", "4", "5");
  for (const std::string& bytes : {b.text(), without_last_line_end(b.text()), b.text() + "junk\r\n99999\r\n"}) {
    Reading r = read_file(bytes);
    ASSERT_TRUE(r.settings.has_value()) << r.failure->what();
    EXPECT_EQ(r.settings->own_addresses[9].node, 5);
    EXPECT_EQ(r.settings->own_addresses[9].node_text, "5");
  }
}

TEST(ReadSettings, OnlyAnExactYSwitchesNonLocalOn) {
  const std::pair<std::string, bool> cases[] = {
      {"Y", true}, {"y", false}, {"Y ", false}, {" Y", false}, {"YES", false}, {"N", false}, {"", false},
  };
  for (const auto& [line, on] : cases) {
    Reading r = read_file(with_line_6(line).text());
    ASSERT_TRUE(r.settings.has_value()) << "line 6 \"" << line << "\"";
    EXPECT_EQ(r.settings->include_non_local, on) << "line 6 \"" << line << "\"";
  }
}

TEST(ReadSettings, KeepsTextsExactlyAndConvertsTheOwnAddresses) {
  ConfigurationBuilder b;
  b.first_line = "  My system  ";
  b.netmail_dir = " C:\\Net Mail\\ ";
  b.queue_dir = "\tq\\";
  b.attach_source_dir = "";
  b.attach_target_dir = "d:\\tic out\\";
  b.default_zone = " 2 ";
  b.own(0, "2", "240", "1")
      .own(1, " 2", "+2", "2.4")
      .own(2, "2abc", "2.5", "3.5")
      .own(3, "-0.5", "", "abc")
      .own(4, "2:240/5", "-32768", "&HFFFF")
      .own(5, "", "", "");
  Reading r = read_file(b.text());
  ASSERT_TRUE(r.settings.has_value()) << r.failure->what();
  const Settings& s = *r.settings;
  EXPECT_EQ(s.first_line, "  My system  ");
  EXPECT_EQ(s.netmail_dir, " C:\\Net Mail\\ ");
  EXPECT_EQ(s.queue_dir, "\tq\\");
  EXPECT_EQ(s.attach_source_dir, "");
  EXPECT_EQ(s.attach_target_dir, "d:\\tic out\\");
  EXPECT_EQ(s.default_zone, " 2 ");
  EXPECT_FALSE(s.include_non_local);

  struct Expected {
    int zone, net, node;
  };
  const Expected expected[10] = {{2, 240, 1}, {2, 2, 2}, {2, 2, 4}, {0, 0, 0}, {2, -32768, -1},
                                 {0, 0, 0},   {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (std::size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE("own address " + std::to_string(i));
    const OwnAddress& a = s.own_addresses[i];
    EXPECT_EQ(a.zone, expected[i].zone);
    EXPECT_EQ(a.net, expected[i].net);
    EXPECT_EQ(a.node, expected[i].node);
    EXPECT_EQ(a.zone_text, b.own_addresses[i][0]);
    EXPECT_EQ(a.net_text, b.own_addresses[i][1]);
    EXPECT_EQ(a.node_text, b.own_addresses[i][2]);
  }
}

}  // namespace
}  // namespace zandrell
