#pragma once
// The first lines of a message text, split the way the control-line rules
// read them.

#include <string>
#include <string_view>
#include <vector>

namespace zandrell {

// `message_lines` 1 to n of the (upper-cased) text; element 0 is line 1.
// Each line ends in CR. Line i is the remainder up to its first CR (or all
// of it), with one leading LF removed; then one byte of the remainder is
// dropped and the remainder is cut after its first CR. With CR LF line ends
// every line comes out once; with lone CRs, an empty line hides the line
// after it. Lines past the end of the text are a lone CR each.
std::vector<std::string> split_message_lines(std::string_view text, std::size_t n);

// The number of 0x01 bytes anywhere in the text.
std::size_t control_line_count(std::string_view text);

}  // namespace zandrell
