#pragma once
// The number at the start of a text, as the configuration and the control
// lines write numbers.
//
// Leading blanks, tabs and line feeds are skipped. Then either a decimal
// number: optional sign, digits with at most one decimal point, optionally
// an exponent (E, e, D or d, optional sign, digits); or "&H" (hex), "&O" or
// "&Q" (octal), "&B" (binary) or "&" with digits (octal), whose digits form
// an unsigned 16-bit value taken as signed (&HFFFF is -1; too many digits
// give 0). The number ends at the first character that cannot continue
// it; a text without a number reads as 0. Values are rounded to the nearest
// integer, halves to the even neighbour.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/failure.h"

namespace zandrell {

// The rounded value as a signed 16-bit number; throws `Failure` 6 at
// `place` when it lies outside -32768 to 32767.
std::int16_t to_config_integer(std::string_view text, Place place);

// The same value, or nullopt where `to_config_integer` would throw.
std::optional<std::int16_t> config_integer_in_range(std::string_view text);

// The low 16 bits of the rounded value taken as a signed 32-bit number
// ("-1" gives 65535, "65537" gives 1); nullopt when the rounded value does
// not fit in 32 bits.
std::optional<std::uint16_t> to_column_integer(std::string_view text);

}  // namespace zandrell
