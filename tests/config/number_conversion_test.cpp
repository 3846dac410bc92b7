#include "config/number_conversion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zandrell {
namespace {

// One text read both ways. `config` is nullopt where to_config_integer must
// fail with 6; `column` is nullopt where to_column_integer has no value.
struct Case {
  std::string text;
  std::optional<int> config;
  std::optional<int> column;
};

const Case cases[] = {
    // The number at the start of the text; what follows it is ignored.
    {"2", 2, 2},
    {" 2", 2, 2},
    {"\t\n 2", 2, 2},
    {"+2", 2, 2},
    {"2.4", 2, 2},
    {"2abc", 2, 2},
    {"2 3", 2, 2},
    {"2:240/5", 2, 2},
    {"240/5", 240, 240},
    {"1.5.9", 2, 2},  // a second point ends the number
    {"\r2", 0, 0},    // CR is not skipped
    // No number at the start reads as 0.
    {"", 0, 0},
    {"   ", 0, 0},
    {"abc", 0, 0},
    {"-", 0, 0},
    {".", 0, 0},
    {"+ 2", 0, 0},
    {"0x10", 0, 0},
    // Halves go to the even neighbour.
    {"2.5", 2, 2},
    {"3.5", 4, 4},
    {"-2.5", -2, 65534},
    {"-0.5", 0, 0},
    {"0.5", 0, 0},
    {".5", 0, 0},
    {"1.5", 2, 2},
    {"2.51", 3, 3},
    // Exponents: E, e, D, d, with optional sign; without digits they are text.
    {"1E2", 100, 100},
    {"1e2", 100, 100},
    {"1D2", 100, 100},
    {"1d2", 100, 100},
    {"2.5e0", 2, 2},
    {"25E-1", 2, 2},
    {"1E+3", 1000, 1000},
    {"3E", 3, 3},
    {"3E+", 3, 3},
    {"3EF", 3, 3},
    {"1E5", std::nullopt, 34464},
    {"1E400", std::nullopt, std::nullopt},
    // The range of a 16-bit signed number.
    {"32767", 32767, 32767},
    {"32767.4", 32767, 32767},
    {"32767.5", std::nullopt, 32768},
    {"32768", std::nullopt, 32768},
    {"-32768", -32768, 32768},
    {"-32768.5", -32768, 32768},
    {"-32769", std::nullopt, 32767},
    // Other bases: unsigned 16-bit words taken as signed.
    {"&H10", 16, 16},
    {"&h1f", 31, 31},
    {"&HFFFF", -1, 65535},
    {"&H8000", -32768, 32768},
    {"&H0000FFFF", -1, 65535},  // leading zeros still fit
    {"&H10000", 0, 0},          // too many digits
    {"&HFFFFF", 0, 0},
    {"&HG", 0, 0},
    {"&O17", 15, 15},
    {"&o17", 15, 15},
    {"&Q17", 15, 15},
    {"&q17", 15, 15},
    {"&17", 15, 15},
    {"&18", 1, 1},  // 8 is no octal digit
    {"&177777", -1, 65535},
    {"&B101", 5, 5},
    {"&b1012", 5, 5},
    {"&", 0, 0},
    {"&X1", 0, 0},
    {" \t&H10", 16, 16},
    // The column form: the low 16 bits of a 32-bit value.
    {"-1", -1, 65535},
    {"65535", std::nullopt, 65535},
    {"65536", std::nullopt, 0},
    {"65537", std::nullopt, 1},
    {"2147483647", std::nullopt, 65535},
    {"-2147483648", std::nullopt, 0},
    {"2147483648", std::nullopt, std::nullopt},
    {"12345678901", std::nullopt, std::nullopt},
};

TEST(NumberConversion, ReadsTheNumberAtTheStartOfTheText) {
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    if (c.config) {
      EXPECT_EQ(to_config_integer(c.text, Place::configuration_number), *c.config);
    } else {
      try {
        int value = to_config_integer(c.text, Place::configuration_number);
        ADD_FAILURE() << "gave " << value << " instead of failure 6";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 6);
        EXPECT_EQ(f.place(), Place::configuration_number);
      }
    }
    std::optional<std::uint16_t> column = to_column_integer(c.text);
    if (c.column)
      EXPECT_EQ(column, std::optional<std::uint16_t>(static_cast<std::uint16_t>(*c.column)));
    else
      EXPECT_EQ(column, std::nullopt);
  }
}

TEST(NumberConversion, FailureCarriesTheCallersPlace) {
  try {
    (void)to_config_integer("40000", Place::read_message);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.place(), Place::read_message);
  }
}

}  // namespace
}  // namespace zandrell
