#pragma once
// The screen on Windows: standard output, which is either a console or the
// file or pipe a batch file or mailer event sent it to (posix_screen.h is
// the POSIX side).

#include <string_view>

namespace zandrell::win32 {

class Screen {
 public:
  // Looks once at what standard output is.
  Screen();

  // Writes text in which "\n" ends a line. A console shows the text as
  // characters; a file or pipe receives its bytes as they are, every line
  // ended by CR LF as in every other text file of the system. Best effort:
  // a closed or full output does not end the run.
  void write(std::string_view text) const;
  // Blanks a console and puts its cursor top-left; nothing otherwise.
  void clear() const;
  // One tone of 800 Hz for a quarter of a second, on a console only.
  void beep() const;

 private:
  void* output_;
  bool console_;
};

}  // namespace zandrell::win32
