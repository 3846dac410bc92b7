#pragma once
// The screen on POSIX systems: standard output, which is either a terminal
// or the file or pipe a script or mailer event sent it to (win32_screen.h
// is the Windows side).

#include <string_view>

namespace zandrell::posix {

class Screen {
 public:
  // Looks once at what standard output is. A closed pipe there does not
  // end the process (SIGPIPE is ignored): the log and the exit code are
  // the record of a run, the screen is a courtesy.
  Screen();

  // Writes the bytes as they are. Best effort: a closed or full output
  // does not end the run.
  void write(std::string_view bytes) const;
  // Blanks a terminal and puts its cursor top-left; nothing otherwise.
  void clear() const;
  // One bell, on a terminal only.
  void beep() const;

 private:
  bool terminal_;
};

}  // namespace zandrell::posix
