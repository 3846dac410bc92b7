#pragma once
// The control lines of a message (VIA, INTL, TOPT, FLAGS): the empty-body
// test, the destination zone and point (and the net and node of a zone
// gate's message), the own-address rules and the immediate flag.

#include <cstddef>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "intake/message_table.h"
#include "intake/verdict.h"

namespace zandrell {

// The index (1-based) of the first of `lines` that begins with `key`
// (0x01 and the keyword), or 0 when none does.
std::size_t find_control_line(const std::vector<std::string_view>& lines, std::string_view key);

// Applies the rules to `lines` (the text's first control_line_count + 1
// lines, as `split_message_lines` gives them) and fills `dest_zone`,
// `dest_point` and `immediate` of `row` as far as it gets. `dest_net` and
// `dest_node` come from the header, unless the first INTL line writes its
// destination in full (`intl_net_and_node`): then they are its net and
// node, and the own-address and point rules look at that address. The
// zone is the INTL line's field at positions 7 to 12, cut before its ":".
// Returns the rule that skipped the message, or `taken`; a zone or point
// beyond 32 bits gives `number_too_large`, but only when no other rule
// here skipped it (a zone beyond 32 bits is no own address, and so no
// main address for a point).
Verdict apply_control_lines(const std::vector<std::string_view>& lines, const Settings& settings,
                            MessageRow& row);

}  // namespace zandrell
