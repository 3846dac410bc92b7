#pragma once
// The rule that keeps a stored message in the netmail directory, in the
// words `zrsetup --explain` shows it in.

#include <string>

#include "config/settings.h"
#include "intake/message_table.h"
#include "intake/verdict.h"

namespace zandrell {

// Why the message `verdict` keeps stays, in plain words, with the ERROR
// line a run writes for it where there is one; the line that keeps a
// letter is shown quoted, its first 60 bytes. "" for a taken message.
std::string why_it_stays(const Verdict& verdict, const MessageRow& row, const Settings& settings);

// The destination of `row` as "zone:net/node.point".
std::string destination_text(const MessageRow& row);

}  // namespace zandrell
