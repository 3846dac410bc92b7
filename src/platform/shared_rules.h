#pragma once
// The rules every system's platform follows in the same way, whatever the
// system: how the command tail is made from the arguments, how screen text
// waits for its line end, and the order in which a search gives its names.
// Pure; nothing here touches the system (path texts: see path_rules.h).

#include <string>
#include <string_view>
#include <vector>

namespace zandrell::shared_rules {

// The command-line words after the program name joined by one blank each,
// with the leading blanks removed (tabs are kept).
std::string command_tail(const std::vector<std::string>& arguments);

// The screen text of the line being written. Text is shown a whole line at
// a time, so a line reaches a file or pipe in one write; what was written
// without a line end is shown when the platform goes (a start-up refusal).
class ScreenLine {
 public:
  void write(std::string_view text) { line_ += text; }
  // True when nothing is written since the last line end.
  bool at_line_start() const { return line_.empty(); }
  // Ends the line: its text and "\n", to be shown now.
  std::string end();
  // What was written without a line end, to be shown as it is.
  std::string rest();

 private:
  std::string line_;
};

// Sorts the names in natural order (path_rules::natural_less).
void sort_in_natural_order(std::vector<std::string>& names);

}  // namespace zandrell::shared_rules
