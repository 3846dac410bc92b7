#include "setup/console.h"

#include <istream>
#include <ostream>

namespace zandrell {

std::optional<std::string> StreamConsole::read_line() {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  // A line typed on a system that ends lines with CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void StreamConsole::write(std::string_view text) {
  out_ << text;
  out_.flush();
}

}  // namespace zandrell
