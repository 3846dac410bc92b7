#pragma once
// The destination an INTL control line writes in full: a zone gate's
// message names the gate in its header and the addressee on its INTL line
// (FTS-4001), so its net and node are taken from there.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zandrell {

struct NetAndNode {
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

// The net and node of the destination in `rest`, an INTL line after its
// keyword (CR included): its first address, after the blanks that must
// follow the keyword, up to the next blank or the CR. Only when that
// address is written Z:N/F, each of the three a decimal number of at most
// 65535 and nothing else; nullopt for any other form (a point, a sign, an
// exponent, a missing part), which leaves the header's net and node as
// they are.
std::optional<NetAndNode> intl_net_and_node(std::string_view rest);

}  // namespace zandrell
