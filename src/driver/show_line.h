#pragma once
// A line of the main sequence on the screen only, unstamped: the banner,
// the help, the start-up refusals, the waiting line.

#include <string_view>

#include "platform/platform.h"

namespace zandrell {

inline void show_line(Platform& platform, std::string_view text) {
  platform.write_screen(text);
  platform.end_screen_line();
}

}  // namespace zandrell
