#pragma once
// The settings by name, as `zrsetup --show` and the dialogue print them.

#include <string>

#include "config/settings.h"

namespace zandrell {

// One line per setting, each ended by "\n": the line number(s) in the
// file, the name, and the value; an empty directory is shown as the
// current directory and an unused address entry as "unused".
std::string settings_listing(const Settings& settings);

}  // namespace zandrell
