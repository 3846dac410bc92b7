#pragma once
// The control lines of a message (VIA, INTL, TOPT, FLAGS): the empty-body
// test, the destination zone and point, the own-address rules and the
// immediate flag.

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
// `dest_point` and `immediate` of `row` (whose `dest_net` and `dest_node`
// come from the header) as far as it gets. Returns the rule that took or
// skipped the message.
Verdict apply_control_lines(const std::vector<std::string_view>& lines, const Settings& settings,
                                   MessageRow& row);

}  // namespace zandrell
