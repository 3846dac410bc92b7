#pragma once
// ZANDRELL.CFG files built in the tests.

#include <array>
#include <string>
#include <string_view>

namespace zandrell::testing {

struct ConfigurationBuilder {
  std::string first_line = "Zandrell test system";
  std::string netmail_dir = "NETMAIL\\";
  std::string queue_dir = "QUEUE\\";
  std::string attach_source_dir = "TICIN\\";
  std::string attach_target_dir = "TICOUT\\";
  std::string include_non_local = "N";
  std::string default_zone = "2";
  // zone, net and node text of each own address; entry 0 is 2:240/1.
  std::array<std::array<std::string, 3>, 10> own_addresses = [] {
    std::array<std::array<std::string, 3>, 10> a{};
    a[0] = {"2", "240", "1"};
    return a;
  }();

  ConfigurationBuilder& own(std::size_t i, std::string zone, std::string net, std::string node) {
    own_addresses[i] = {std::move(zone), std::move(net), std::move(node)};
    return *this;
  }

  // The 37 lines, each ended by CR LF.
  std::string text() const;
};

}  // namespace zandrell::testing
