#pragma once
// The settings as the sysop types and reads them: an address as one text
// "zone:net/node", a directory that ends in its separator, Y or N.

#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace zandrell {

// `text` without leading and trailing blanks and tabs.
std::string trimmed(std::string_view text);

// "2:240/5" (blanks around it allowed): zone 1 to 32767, net and node 0 to
// 32767, decimal. nullopt for anything else (a point, a missing part, a
// number out of range).
std::optional<OwnAddress> parse_address(std::string_view text);

// True for an entry written as three empty lines.
bool is_unused(const OwnAddress& address);

// The entry as one text: "" when unused, otherwise "zone:net/node" with
// each part the number its line reads as, or the line itself when that is
// out of range (so such a text never parses back).
std::string address_text(const OwnAddress& address);

// A directory text that ends in its separator: "\" is added when it has
// none, "/" instead when the text uses "/" and no "\". "" (the current
// directory) stays "".
std::string with_trailing_separator(std::string directory);

// "Y" or "N" in either case, blanks around it allowed.
std::optional<bool> parse_y_or_n(std::string_view text);

// A zone number 1 to 32767, as the text line 7 gets for it.
std::optional<std::string> parse_zone(std::string_view text);

}  // namespace zandrell
