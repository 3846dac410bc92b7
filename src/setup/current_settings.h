#pragma once
// The settings the setup starts from: those of the ZANDRELL.CFG already
// there, or a fresh set.

#include <optional>

#include "config/settings.h"
#include "platform/platform.h"

namespace zandrell {

// A new configuration: a first line naming its maker, every directory the
// current one (""), non-local messages left alone, no default zone yet,
// every address entry unused.
Settings fresh_settings();

// ZANDRELL.CFG in the current directory read as `read_settings` reads it,
// except that nothing in it stops the reading, so a broken file can be
// shown and mended: a missing line keeps its value from `fresh_settings`,
// and an address text outside -32768 to 32767 is kept as it is with the
// number 0. For a file the program reads, the result is what
// `read_settings` gives. nullopt when there is no such file.
std::optional<Settings> current_settings(Platform& platform);

}  // namespace zandrell
