#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_platform.h"

namespace zandrell {
namespace {

TEST(CommandTail, ArgumentsJoinedWithLeadingBlanksRemoved) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{""}, ""},
      {{" "}, ""},
      {{"", " "}, ""},
      {{"   ", "", "  "}, ""},
      {{"x"}, "x"},
      {{"\t"}, "\t"},
      {{" \t "}, "\t "},
      {{"  x"}, "x"},
      {{"X", "y"}, "X y"},
      {{" a ", "b "}, "a  b "},
      {{"", "x"}, "x"},
      {{"x", ""}, "x "},
  };
  for (const auto& [arguments, tail] : cases) {
    std::string shown;
    for (const std::string& a : arguments) shown += "[" + a + "]";
    EXPECT_EQ(make_system_platform(arguments)->command_tail(), tail) << shown;
  }
}

}  // namespace
}  // namespace zandrell
