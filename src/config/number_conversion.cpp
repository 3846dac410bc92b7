#include "config/number_conversion.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zandrell {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "&H1F", "&O17", "&17", ...: the digits form an unsigned 16-bit word that
// is read as signed.
double radix_value(std::string_view text) {
  int base = 8;
  std::size_t i = 1;
  if (i < text.size()) {
    char letter = text[i];
    if (letter == 'H' || letter == 'h') base = 16, ++i;
    else if (letter == 'O' || letter == 'o' || letter == 'Q' || letter == 'q') base = 8, ++i;
    else if (letter == 'B' || letter == 'b') base = 2, ++i;
    else if (!is_digit(letter)) return 0;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && digit_value(text[i]) < base; ++i) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit_value(text[i]));
    if (value > 0xFFFF) return 0;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The decimal number at the start of `text`, rewritten in the form strtod
// reads, so that nothing after the number (hex letters, "inf", a second
// point) can change what is read.
double decimal_value(std::string_view text) {
  std::string number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      number += text[i];
      digits = true;
    } else if (text[i] == '.' && !point) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    std::size_t first_digit = j;
    while (j < text.size() && is_digit(text[j])) exponent += text[j++];
    if (j > first_digit) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

// The number at the start of the text, rounded halves-to-even (the
// default rounding of nearbyint).
double rounded_value(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  return std::nearbyint(text.front() == '&' ? radix_value(text) : decimal_value(text));
}

}  // namespace

std::int16_t to_config_integer(std::string_view text, Place place) {
  std::optional<std::int16_t> value = config_integer_in_range(text);
  if (!value) throw Failure(failure::overflow, place);
  return *value;
}

std::optional<std::int16_t> config_integer_in_range(std::string_view text) {
  double value = rounded_value(text);
  if (!(value >= -32768.0 && value <= 32767.0)) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

std::optional<std::uint16_t> to_column_integer(std::string_view text) {
  double value = rounded_value(text);
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

}  // namespace zandrell
