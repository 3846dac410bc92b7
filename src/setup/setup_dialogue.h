#pragma once
// The interactive setup: every setting asked in file order (the main
// address just before the default zone), the result shown, and a yes
// before anything is written.

#include <optional>

#include "config/settings.h"
#include "platform/platform.h"
#include "setup/console.h"

namespace zandrell {

// Asks for each setting of the file in turn, showing the value of `start`
// in brackets (for an empty default zone, the zone of the main address
// just given): an empty answer keeps it, "-" empties it (a directory then
// means the current one, an address entry is unused). A directory gets
// its missing trailing separator and a warning when it does not exist; an
// address is typed as one "zone:net/node"; an answer that cannot be used
// is asked again. At the end the result is shown and a yes asked for.
// `existing` tells whether `start` came from a ZANDRELL.CFG already there.
// Returns the settings to write; nullopt when the answer was no or the
// input ended. Uses `platform` only to see whether directories exist.
std::optional<Settings> setup_dialogue(Platform& platform, Console& console, const Settings& start, bool existing);

}  // namespace zandrell
