#include <gtest/gtest.h>

#include <filesystem>

#include "config/write_settings.h"
#include "setup/setup_fixture.h"
#include "support/configuration_builder.h"

namespace zandrell::testing {
namespace {

using Dialogue = SetupRun;

// Enter for each of the ten address questions from entry `from` on.
std::vector<std::string> keep_addresses(std::vector<std::string> typed, int from) {
  for (int i = from; i < 10; ++i) typed.push_back("");
  return typed;
}

// "a" before "b" on the screen, both there.
::testing::AssertionResult in_order(const std::string& screen, std::vector<std::string> texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    std::size_t found = screen.find(text, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << text << "\" not found in order in\n" << screen;
    at = found + text.size();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(Dialogue, AsksEverySettingInOrderAndWritesAfterYes) {
  dir.make_directory("NETMAIL");
  dir.make_directory("QUEUE");
  std::vector<std::string> typed = {
      "My BBS", "NETMAIL", "QUEUE\\", "", "TICOUT", "x", "y", "", "3:240/1",
      "0", "2", "2:240/1.5", "2:240/7", "-",
  };
  typed = keep_addresses(typed, 3);
  typed.insert(typed.end(), {"maybe", "yes"});
  ASSERT_EQ(run_interactive(typed), SetupExit::done) << screen;

  Settings expected;
  expected.first_line = "My BBS";
  expected.netmail_dir = "NETMAIL\\";
  expected.queue_dir = "QUEUE\\";
  expected.attach_target_dir = "TICOUT\\";
  expected.include_non_local = true;
  expected.default_zone = "2";
  expected.own_addresses[0] = own_address(3, 240, 1);
  expected.own_addresses[1] = own_address(2, 240, 7);
  EXPECT_EQ(written(), expected);

  EXPECT_TRUE(in_order(screen, {
      "There is no ZANDRELL.CFG here yet",
      "First line (a note of your own; not used) [Zandrell configuration, written by zrsetup]: ",
      "Netmail directory (the *.MSG files) [empty: the current directory]: ",
      "  The trailing separator is added: NETMAIL\\\n",
      "Queue directory",
      "Attach source directory",
      "Attach target directory",
      "  The trailing separator is added: TICOUT\\\n",
      "  Warning: the directory TICOUT\\ does not exist.\n",
      "  Please answer Y or N.\n",
      "Main address (entry 0), zone:net/node [unused]: ",
      "  The main address must be given.\n",
      "Main address (entry 0), zone:net/node [unused]: ",
      "Default zone (for messages without an INTL line) [3]: ",
      "  A zone is a number from 1 to 32767.\n",
      "Address 1, zone:net/node [unused]: ",
      "  An address is zone:net/node",
      "Address 9, zone:net/node [unused]: ",
      "ZANDRELL.CFG will hold:\n",
      "11-13  address 1                  2:240/7\n",
      "Write ZANDRELL.CFG? (yes/no): ",
      "  Please answer yes or no.\n",
      "ZANDRELL.CFG written.\n",
  }));
  EXPECT_EQ(screen.find("does not exist"), screen.rfind("does not exist")) << "only the missing directory is warned about";
}

TEST_F(Dialogue, EnterKeepsEveryCurrentValue) {
  const std::string old_text = ConfigurationBuilder{}.own(1, "2", "240", "5").own(9, "1", "1", "1").text();
  dir.write("ZANDRELL.CFG", old_text);
  std::vector<std::string> typed = keep_addresses({"", "", "", "", "", "", ""}, 0);
  typed.push_back("yes");
  ASSERT_EQ(run_interactive(typed), SetupExit::done) << screen;
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), old_text);
  EXPECT_TRUE(in_order(screen, {"The values shown are those of the ZANDRELL.CFG here.",
                                "Netmail directory (the *.MSG files) [NETMAIL\\]: ", "Y or N [N]: ",
                                "Main address (entry 0), zone:net/node [2:240/1]: ",
                                "Default zone (for messages without an INTL line) [2]: ",
                                "Address 1, zone:net/node [2:240/5]: ", "Address 9, zone:net/node [1:1/1]: "}));
}

// Enter on the default zone keeps the file's zone, or, when the file has
// none, takes the main address's: the one just typed or the one kept.
TEST_F(Dialogue, DefaultZoneOffersTheMainAddressZone) {
  struct Case {
    const char* name;
    std::string file_zone;     // "none": no ZANDRELL.CFG yet
    std::string main_address;  // typed; "" keeps the file's 2:240/1
    std::string shown;
  };
  const Case cases[] = {
      {"new file, main address typed", "none", "3:240/1", "3"},
      {"file without a zone, main address typed", "", "4:1/1", "4"},
      {"file without a zone, main address kept", "", "", "2"},
      {"file with its own zone", "1", "3:240/1", "1"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.at("ZANDRELL.CFG"));
    if (c.file_zone != "none") {
      ConfigurationBuilder file;
      file.default_zone = c.file_zone;
      dir.write("ZANDRELL.CFG", file.text());
    }
    std::vector<std::string> typed = keep_addresses({"", "", "", "", "", "", c.main_address, ""}, 1);
    typed.push_back("yes");
    ASSERT_EQ(run_interactive(typed), SetupExit::done) << c.name << "\n" << screen;
    EXPECT_NE(screen.find("Default zone (for messages without an INTL line) [" + c.shown + "]: "), std::string::npos)
        << c.name << "\n" << screen;
    EXPECT_EQ(written().default_zone, c.shown) << c.name;
  }
}

TEST_F(Dialogue, DashEmptiesAValueButNotTheMainAddress) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(1, "2", "240", "5").text());
  std::vector<std::string> typed = {"", "-", "", "", "", "", "-", "", "", "-"};
  typed = keep_addresses(typed, 2);
  typed.push_back("y");
  ASSERT_EQ(run_interactive(typed), SetupExit::done) << screen;
  Settings settings = written();
  EXPECT_EQ(settings.netmail_dir, "");
  EXPECT_EQ(settings.own_addresses[0], own_address(2, 240, 1));
  EXPECT_EQ(settings.own_addresses[1], OwnAddress{});
  EXPECT_NE(screen.find("  The main address must be given.\n"), std::string::npos) << screen;
}

TEST_F(Dialogue, BrokenValuesAreShownAndMustBeMended) {
  ConfigurationBuilder file;
  file.netmail_dir = "NETMAIL";
  file.include_non_local = "y";
  file.own(0, "99999", "240", "1");
  std::string text = file.text();
  dir.write("ZANDRELL.CFG", text.substr(0, text.size() - 2));  // 36 lines
  std::vector<std::string> typed = {"", "", "", "", "", "", "", "2:240/1", ""};
  typed = keep_addresses(typed, 1);
  typed.push_back("yes");
  ASSERT_EQ(run_interactive(typed), SetupExit::done) << screen;
  EXPECT_TRUE(in_order(screen, {"Netmail directory (the *.MSG files) [NETMAIL]: ",
                                "  The trailing separator is added: NETMAIL\\\n", "Y or N [N]: ",
                                "Main address (entry 0), zone:net/node [99999:240/1]: ", "  An address is",
                                "Main address (entry 0), zone:net/node [99999:240/1]: "}));
  Settings settings = written();
  EXPECT_EQ(settings.netmail_dir, "NETMAIL\\");
  EXPECT_EQ(settings.own_addresses[0], own_address(2, 240, 1));
}

TEST_F(Dialogue, NothingIsWrittenWithoutAYes) {
  const std::string old_text = ConfigurationBuilder{}.text();
  dir.write("ZANDRELL.CFG", old_text);
  std::vector<std::string> all_kept = keep_addresses({"changed", "", "", "", "", "", ""}, 0);

  std::vector<std::string> answered_no = all_kept;
  answered_no.push_back("no");
  EXPECT_EQ(run_interactive(answered_no), SetupExit::problems);
  EXPECT_TRUE(in_order(screen, {"Write ZANDRELL.CFG? (yes/no): ", "Nothing written.\n"}));
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), old_text);

  // The input ends before the question, or half way through the settings.
  EXPECT_EQ(run_interactive(all_kept), SetupExit::problems);
  EXPECT_TRUE(in_order(screen, {"Write ZANDRELL.CFG? (yes/no): ", "Nothing written.\n"}));
  EXPECT_EQ(run_interactive({"changed", "", ""}), SetupExit::problems);
  EXPECT_TRUE(in_order(screen, {"Attach source directory", "The input has ended.\n", "Nothing written.\n"}));
  EXPECT_EQ(screen.find("will hold"), std::string::npos);
  EXPECT_EQ(dir.read("ZANDRELL.CFG"), old_text);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"ZANDRELL.CFG"});
}

TEST_F(Dialogue, OptionsGivenMeanNoDialogue) {
  EXPECT_EQ(run({"--show"}, {"", ""}, true), SetupExit::problems);
  EXPECT_EQ(screen.find("Setup of Zandrell"), std::string::npos) << screen;
}

}  // namespace
}  // namespace zandrell::testing
