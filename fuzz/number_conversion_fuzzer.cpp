// The two number conversions on any text: the signed configuration number
// and the unsigned column number agree wherever both have a value, the
// first fails only with failure 6 at its place, and leading blanks change
// nothing.

#include <cstdint>
#include <string>

#include "config/number_conversion.h"
#include "fuzz_check.h"

using namespace zandrell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<std::uint16_t> column = to_column_integer(text);
  FUZZ_CHECK(to_column_integer(" \t\n" + text) == column);
  try {
    std::int16_t value = to_config_integer(text, Place::configuration_number);
    FUZZ_CHECK(column && *column == static_cast<std::uint16_t>(value));
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.number() == failure::overflow && failure.place() == Place::configuration_number);
  }
  return 0;
}
