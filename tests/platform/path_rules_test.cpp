#include "platform/path_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zandrell::path_rules {
namespace {

TEST(PathRules, MatchesWildcardIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.MSG", "00000012.MSG", true}, {"*.MSG", "1.msg", true},      {"*.msg", "1.MsG", true},
      {"*.MSG", "1.MSG.BAK", false},   {"*.MSG", "MSG", false},       {"*.MSG", ".MSG", true},
      {"?.MSG", "1.MSG", true},        {"?.MSG", "10.MSG", false},    {"?.MSG", ".MSG", false},
      {"*", "", true},                 {"*", "ANY.THING", true},      {"", "", true},
      {"", "A", false},                {"A*B*C", "AxxBxxBxxC", true}, {"A*B*C", "AxxBxxCx", false},
      {"**.TIC", "X.TIC", true},       {"ZANDRELL.CFG", "zandrell.cfg", true},
      {"ZANDRELL.CFG", "ZANDRELL.CF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_wildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

TEST(PathRules, NaturalOrderComparesDigitRunsAsNumbers) {
  const std::vector<std::string> sorted = {
      "1.MSG", "02.MSG", "2.MSG", "10.MSG", "00000012.MSG", "99999999999999999999.MSG", "100000000000000000000.MSG",
      "A.MSG", "a.msg", "A1", "a2", "A10", "B",
  };
  for (std::size_t i = 0; i < sorted.size(); ++i)
    for (std::size_t j = 0; j < sorted.size(); ++j)
      EXPECT_EQ(natural_less(sorted[i], sorted[j]), i < j) << sorted[i] << " < " << sorted[j];
  std::vector<std::string> shuffled(sorted.rbegin(), sorted.rend());
  std::sort(shuffled.begin(), shuffled.end(), natural_less);
  EXPECT_EQ(shuffled, sorted);
}

TEST(PathRules, ComponentsAndDirectoryPart) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(components("A\\B/C"), (Parts{"A", "B", "C"}));
  EXPECT_EQ(components("\\NET\\"), (Parts{"", "NET", ""}));
  EXPECT_EQ(components("NAME"), (Parts{"NAME"}));
  EXPECT_EQ(components(""), (Parts{""}));
  EXPECT_EQ(components("C:\\OUT\\\\X"), (Parts{"C:", "OUT", "", "X"}));

  const std::tuple<const char*, const char*, const char*> splits[] = {
      {"NETMAIL\\*.MSG", "NETMAIL\\", "*.MSG"},
      {"C:\\A/B\\FILE.TIC", "C:\\A/B\\", "FILE.TIC"},
      {"*.MSG", "", "*.MSG"},
      {"DIR\\", "DIR\\", ""},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const auto& [path, directory, name] : splits) {
    DirectoryAndName split = split_directory(path);
    EXPECT_EQ(split.directory, directory) << path;
    EXPECT_EQ(split.name, name) << path;
  }
}

}  // namespace
}  // namespace zandrell::path_rules
