#include "config/check_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/read_settings.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

struct Expected {
  int line;
  std::string name;
  std::string words;  // a part of what is said about it
};

struct CheckCase {
  std::string name;
  std::function<std::string()> file;  // the bytes of ZANDRELL.CFG
  std::vector<Expected> problems;     // every problem, in order
  int read_failure;                   // what the program fails with on it; 0: reads it
  std::vector<std::string> directories = {"NETMAIL", "QUEUE", "TICIN", "TICOUT"};
};

std::string built(std::function<void(ConfigurationBuilder&)> change) {
  ConfigurationBuilder file;
  change(file);
  return file.text();
}

// The builder's file without its last `count` lines (each line is ended by
// CR LF there).
std::string without_last_lines(std::string text, int count) {
  for (int i = 0; i < count; ++i) text.erase(text.rfind("\r\n", text.size() - 3) + 2);
  return text;
}

const std::vector<CheckCase> cases = {
    {"good file", [] { return ConfigurationBuilder{}.text(); }, {}, 0},
    {"last line without its line end",
     [] {
       std::string text = ConfigurationBuilder{}.own(9, "2", "240", "9").text();
       return text.substr(0, text.size() - 2);
     },
     {}, 0},
    {"36 lines", [] { return without_last_lines(ConfigurationBuilder{}.text(), 1); },
     {{37, "address 9 node", "ends after line 36"}}, failure::input_past_end},
    {"7 lines", [] { return without_last_lines(ConfigurationBuilder{}.text(), 30); },
     {{8, "address 0 zone", "ends after line 7"}}, failure::input_past_end},
    {"empty file", [] { return std::string(); }, {{1, "first line", "holds no line"}}, failure::input_past_end},
    {"LF line ends",
     [] {
       std::string text = ConfigurationBuilder{}.text(), lf;
       for (char c : text)
         if (c != '\r') lf += c;
       return lf;
     },
     {{2, "netmail directory", "LF alone"}}, failure::input_past_end},
    {"end-of-file mark after line 20",
     [] { return without_last_lines(ConfigurationBuilder{}.text(), 17) + "\x1a" + "\r\n\r\n"; },
     {{21, "address 4 net", "ends after line 20"}}, failure::input_past_end},
    {"netmail directory without its separator", [] { return built([](auto& f) { f.netmail_dir = "NETMAIL"; }); },
     {{2, "netmail directory", "\"NETMAIL\" does not end in \"\\\" or \"/\""}}, 0},
    {"queue directory missing", [] { return ConfigurationBuilder{}.text(); },
     {{3, "queue directory", "\"QUEUE\\\" does not exist"}}, 0, {"NETMAIL", "TICIN", "TICOUT"}},
    {"target directory without separator and missing", [] { return built([](auto& f) { f.attach_target_dir = "OUT"; }); },
     {{5, "attach target directory", "does not end in"}, {5, "attach target directory", "\"OUT\" does not exist"}}, 0},
    {"directories with \"/\" and the current one",
     [] { return built([](auto& f) { f.netmail_dir = "NETMAIL/"; f.attach_source_dir = ""; }); }, {}, 0},
    {"line 6 lower-case y", [] { return built([](auto& f) { f.include_non_local = "y"; }); },
     {{6, "non-local switch", "\"y\" is neither \"Y\" nor \"N\""}}, 0},
    {"line 6 Y with a blank", [] { return built([](auto& f) { f.include_non_local = "Y "; }); },
     {{6, "non-local switch", "\"Y \" is neither"}}, 0},
    {"line 6 YES", [] { return built([](auto& f) { f.include_non_local = "YES"; }); },
     {{6, "non-local switch", "\"YES\""}}, 0},
    {"line 6 Y", [] { return built([](auto& f) { f.include_non_local = "Y"; }); }, {}, 0},
    {"no default zone", [] { return built([](auto& f) { f.default_zone = ""; }); },
     {{7, "default zone", "reads as zone 0"}}, 0},
    {"zone 32768", [] { return ConfigurationBuilder{}.own(0, "32768", "240", "1").text(); },
     {{8, "address 0 zone", "\"32768\" is outside -32768 to 32767"}}, failure::overflow},
    {"zone rounding to 32768", [] { return ConfigurationBuilder{}.own(0, "32767.5", "240", "1").text(); },
     {{8, "address 0 zone", "outside"}}, failure::overflow},
    {"net -40000 in entry 3", [] { return ConfigurationBuilder{}.own(3, "2", "-40000", "1").text(); },
     {{18, "address 3 net", "\"-40000\" is outside"}}, failure::overflow},
    {"numbers at the edges of the range", [] { return ConfigurationBuilder{}.own(1, "-32768", "32767", "2.5").text(); },
     {}, 0},
    {"main address 0:0/0", [] { return ConfigurationBuilder{}.own(0, "0", "0", "0").text(); },
     {{8, "main address", "0:0/0"}}, 0},
    {"main address unused", [] { return ConfigurationBuilder{}.own(0, "", "", "").text(); },
     {{8, "main address", "0:0/0"}}, 0},
    {"main address of texts that read as 0", [] { return ConfigurationBuilder{}.own(0, "abc", " ", "0.4").text(); },
     {{8, "main address", "0:0/0"}}, 0},
    {"every problem at once",
     [] {
       ConfigurationBuilder file;
       file.netmail_dir = "NETMAIL";
       file.include_non_local = "y";
       file.own(2, "99999", "1", "1");
       return without_last_lines(file.text(), 1);
     },
     {{2, "netmail directory", "does not end in"},
      {6, "non-local switch", "\"y\""},
      {14, "address 2 zone", "\"99999\" is outside"},
      {37, "address 9 node", "ends after line 36"}},
     failure::input_past_end},
};

TEST(CheckConfiguration, NamesEveryProblemByLine) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const std::string& d : c.directories) dir.make_directory(d);
    dir.write("ZANDRELL.CFG", c.file());
    auto platform = make_system_platform({}, dir.path().string());

    std::optional<std::vector<ConfigurationProblem>> problems = check_configuration(*platform);
    ASSERT_TRUE(problems.has_value());
    std::string all;
    for (const ConfigurationProblem& p : *problems) all += problem_text(p) + "\n";
    ASSERT_EQ(problems->size(), c.problems.size()) << all;
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ((*problems)[i].line, c.problems[i].line) << all;
      EXPECT_EQ((*problems)[i].name, c.problems[i].name) << all;
      EXPECT_NE((*problems)[i].what.find(c.problems[i].words), std::string::npos) << all;
    }

    // The check reads the file as the program does: the program fails on
    // it exactly where the check says it would.
    int failure_number = 0;
    try {
      (void)read_settings(*platform);
    } catch (const Failure& failure) {
      failure_number = failure.number();
    }
    EXPECT_EQ(failure_number, c.read_failure);
  }
}

TEST(CheckConfiguration, NoFileIsNotAnEmptyFile) {
  ScratchDirectory dir;
  auto platform = make_system_platform({}, dir.path().string());
  EXPECT_FALSE(check_configuration(*platform).has_value());
}

TEST(CheckConfiguration, ProblemTextNamesLineAndSetting) {
  EXPECT_EQ(problem_text({3, "queue directory", "the directory \"Q\\\" does not exist"}),
            "line 3 (queue directory): the directory \"Q\\\" does not exist");
}

}  // namespace
}  // namespace zandrell::testing
