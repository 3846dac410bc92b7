#pragma once
// The first lines of a message text, split the way the control-line rules
// read them.

#include <string>
#include <string_view>
#include <vector>

namespace zandrell {

// The bytes the lines of `text` (the upper-cased message text) are cut
// from: the text with one CR added, which ends a last line the text leaves
// open. Every line of `split_message_lines` is a piece of it.
std::string line_source(std::string_view text);

// Lines 1 to n of the text whose `line_source` is `source`;
// element 0 is line 1, and each element views `source`, which must outlive
// them. Each line ends in CR. Line i is the remainder up to its first CR
// (or all of it), with one leading LF removed; then one byte of the
// remainder is dropped and the remainder is cut after its first CR. With
// CR LF line ends every line comes out once; with lone CRs, an empty line
// hides the line after it. Lines past the end of the text are a lone CR
// each. Time and memory grow with n plus the text's length, never with
// their product.
std::vector<std::string_view> split_message_lines(std::string_view source, std::size_t n);

// The number of 0x01 bytes anywhere in the text.
std::size_t control_line_count(std::string_view text);

}  // namespace zandrell
