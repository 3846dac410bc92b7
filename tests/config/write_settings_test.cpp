#include "config/write_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "config/read_settings.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

// A text that fits on a line: any byte but CR and 0x1A, LF and high bytes
// included, often empty.
std::string any_line_text(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, 12), byte(0, 255), coin(0, 4);
  if (coin(random) == 0) return {};
  std::string text;
  for (int n = length(random); n > 0; --n) {
    char c = static_cast<char>(byte(random));
    if (c != '\r' && c != '\x1a') text += c;
  }
  return text;
}

// A number in one of the forms a hand-written file may hold it.
std::string number_text(std::int16_t value, std::mt19937& random) {
  std::string plain = std::to_string(value);
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0: return " " + plain;
    case 1: return value >= 0 ? "+" + plain : plain;
    case 2: return plain + ".0";
    case 3: return plain + " net";
    case 4: {
      static constexpr char hex[] = "0123456789ABCDEF";
      auto word = static_cast<std::uint16_t>(value);
      std::string text = "&H";
      for (int shift = 12; shift >= 0; shift -= 4) text += hex[(word >> shift) & 0xF];
      return text;
    }
    default: return plain;
  }
}

Settings any_settings(std::mt19937& random) {
  std::uniform_int_distribution<int> number(-32768, 32767), coin(0, 3);
  Settings settings;
  settings.first_line = any_line_text(random);
  settings.netmail_dir = any_line_text(random);
  settings.queue_dir = any_line_text(random);
  settings.attach_source_dir = any_line_text(random);
  settings.attach_target_dir = any_line_text(random);
  settings.include_non_local = coin(random) == 0;
  settings.default_zone = any_line_text(random);
  for (OwnAddress& address : settings.own_addresses) {
    if (coin(random) == 0) continue;  // unused: three empty lines, read as 0
    address.zone = static_cast<std::int16_t>(number(random));
    address.net = static_cast<std::int16_t>(number(random));
    address.node = static_cast<std::int16_t>(number(random));
    address.zone_text = number_text(address.zone, random);
    address.net_text = number_text(address.net, random);
    address.node_text = number_text(address.node, random);
  }
  return settings;
}

class WriteSettings : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  std::unique_ptr<Platform> system = make_system_platform({}, dir.path().string());
};

TEST_F(WriteSettings, ProgramReadsBackWhatWasWritten) {
  std::mt19937 random(1993);
  for (int round = 0; round < 150; ++round) {
    Settings settings = any_settings(random);
    write_settings(*system, settings);
    SCOPED_TRACE("round " + std::to_string(round) + ":\n" + settings_text(settings));
    ASSERT_EQ(read_settings(*system), settings);
    ASSERT_EQ(dir.read("ZANDRELL.CFG"), settings_text(settings));
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"ZANDRELL.CFG"});
}

TEST_F(WriteSettings, WritesTheLayoutByteForByte) {
  ConfigurationBuilder file;
  file.first_line = " Net 240 BBS ";
  file.include_non_local = "Y";
  file.default_zone = "2";
  file.own(1, "2", "240", "5").own(9, "21", "1", "0");
  dir.write("ZANDRELL.CFG", file.text());
  // What the program read is written back exactly: 37 lines, CR LF each,
  // unused entries as three empty lines.
  EXPECT_EQ(settings_text(read_settings(*system)), file.text());

  Settings made;
  made.netmail_dir = "C:\\DB\\NETMAIL\\";
  made.own_addresses[0] = own_address(2, 240, 1);
  std::string expected = "\r\nC:\\DB\\NETMAIL\\\r\n\r\n\r\n\r\nN\r\n\r\n2\r\n240\r\n1\r\n";
  for (int unused_line = 11; unused_line <= 37; ++unused_line) expected += "\r\n";
  EXPECT_EQ(settings_text(made), expected);
}

TEST(FitsOnALine, OnlyCrAndEndOfFileMarkCannotBeWritten) {
  EXPECT_TRUE(fits_on_a_line(""));
  EXPECT_TRUE(fits_on_a_line("C:\\A B\\\n\xff"));
  EXPECT_FALSE(fits_on_a_line("NET\rMAIL"));
  EXPECT_FALSE(fits_on_a_line("NET\x1a"));
}

// A write that stops at any step before the rename leaves the old file as
// it was; from the rename on, the new file is there whole.
TEST_F(WriteSettings, StoppedWriteLeavesTheOldFileWhole) {
  const std::string old_text = ConfigurationBuilder{}.text();
  Settings new_settings;
  new_settings.queue_dir = "NEWQUEUE\\";
  new_settings.own_addresses[0] = own_address(1, 2, 3);

  dir.write("ZANDRELL.CFG", old_text);
  const Settings old_settings = read_settings(*system);
  // The steps of one write, counted on a run that goes through.
  TestPlatform counting(*system);
  write_settings(counting, new_settings);
  const std::vector<std::string> calls = counting.calls();
  auto rename = std::find(calls.begin(), calls.end(), "rename_file ZANDRELL.NEW ZANDRELL.CFG");
  ASSERT_NE(rename, calls.end());
  auto flush = std::find(calls.begin(), calls.end(), "flush_to_disk ZANDRELL.NEW");
  EXPECT_LT(flush, rename) << "the new file must be on disk before it replaces the old one";
  const std::size_t rename_call = static_cast<std::size_t>(rename - calls.begin()) + 1;

  for (std::size_t k = 1; k <= calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + ": " + calls[k - 1]);
    dir.write("ZANDRELL.CFG", old_text);
    TestPlatform failing(*system);
    failing.fail_call(k, failure::disk_full);
    EXPECT_THROW(write_settings(failing, new_settings), Failure);
    EXPECT_EQ(dir.read("ZANDRELL.CFG"), k <= rename_call ? old_text : settings_text(new_settings));
    EXPECT_FALSE(dir.exists("ZANDRELL.NEW")) << "a failed write removes its new file";

    dir.write("ZANDRELL.CFG", old_text);
    TestPlatform crashing(*system);
    crashing.crash_at_call(k);
    EXPECT_THROW(write_settings(crashing, new_settings), SimulatedCrash);
    EXPECT_EQ(dir.read("ZANDRELL.CFG"), k <= rename_call ? old_text : settings_text(new_settings));
    // Whatever a crash left beside it, the program reads a whole file.
    EXPECT_EQ(read_settings(*system), k <= rename_call ? old_settings : new_settings);
  }
}

TEST_F(WriteSettings, ReadOnlyConfigurationIsRefusedAndKept) {
  const std::string old_text = ConfigurationBuilder{}.text();
  dir.write("ZANDRELL.CFG", old_text);
  ::chmod(dir.at("ZANDRELL.CFG").c_str(), 0444);
  try {
    write_settings(*system, Settings{});
    FAIL() << "a read-only ZANDRELL.CFG was replaced";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), failure::access_refused);
    EXPECT_EQ(failure.place(), Place::replace_configuration);
  }
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), old_text);
  EXPECT_FALSE(dir.exists("ZANDRELL.NEW"));
}

}  // namespace
}  // namespace zandrell::testing
