#include "intake/intl_destination.h"

#include <algorithm>

namespace zandrell {
namespace {

// A decimal number of at most 65535 that makes up the whole of `digits`.
std::optional<std::uint16_t> address_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFF) return std::nullopt;  // before it could overflow
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<NetAndNode> intl_net_and_node(std::string_view rest) {
  if (!rest.starts_with(' ')) return std::nullopt;  // not the keyword INTL alone
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  std::string_view address = rest.substr(0, std::min(rest.find(' '), rest.find('\r')));
  std::size_t colon = address.find(':'), slash = address.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return std::nullopt;
  std::optional<std::uint16_t> zone = address_number(address.substr(0, colon));
  std::optional<std::uint16_t> net = address_number(address.substr(colon + 1, slash - colon - 1));
  std::optional<std::uint16_t> node = address_number(address.substr(slash + 1));
  if (!zone || !net || !node) return std::nullopt;
  return NetAndNode{*net, *node};
}

}  // namespace zandrell
