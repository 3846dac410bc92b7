#include "platform/shared_rules.h"

#include <algorithm>
#include <utility>

#include "platform/path_rules.h"

namespace zandrell::shared_rules {

std::string command_tail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) tail += (i ? " " : "") + arguments[i];
  return tail.erase(0, std::min(tail.size(), tail.find_first_not_of(' ')));
}

std::string ScreenLine::end() {
  line_ += '\n';
  return rest();
}

std::string ScreenLine::rest() { return std::exchange(line_, {}); }

void sort_in_natural_order(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return path_rules::natural_less(a, b);
  });
}

}  // namespace zandrell::shared_rules
