#include "platform/posix_screen.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace zandrell::posix {

Screen::Screen() : terminal_(::isatty(1) == 1) { ::signal(SIGPIPE, SIG_IGN); }

void Screen::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Screen::clear() const {
  if (terminal_) write("\x1b[2J\x1b[H");
}

void Screen::beep() const {
  if (terminal_) write("\a");
}

}  // namespace zandrell::posix
