#include "intake/queue_file_name.h"

#include <string_view>

namespace zandrell {

std::optional<std::string> base36_digits(std::uint16_t n) {
  constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (n >= 36 * 36 * 36) return std::nullopt;
  return std::string{digits[n / 1296], digits[n / 36 % 36], digits[n % 36]};
}

std::optional<std::string> queue_file_name(const Routing& row) {
  if (row.dest_point != 0) {
    auto point = base36_digits(row.dest_point);
    if (!point) return std::nullopt;
    return "Q-POINT." + *point;
  }
  auto zone = base36_digits(row.dest_zone), net = base36_digits(row.dest_net), node = base36_digits(row.dest_node);
  if (!zone || !net || !node) return std::nullopt;
  return "Q-" + *zone + *net + "." + *node;
}

}  // namespace zandrell
