#include "setup/current_settings.h"

#include <string>
#include <vector>

#include "config/number_conversion.h"
#include "config/read_settings.h"

namespace zandrell {

Settings fresh_settings() {
  Settings settings;
  settings.first_line = "Zandrell configuration, written by zrsetup";
  return settings;
}

std::optional<Settings> current_settings(Platform& platform) {
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (!lines) return std::nullopt;
  Settings settings = settings_from_lines(*lines, fresh_settings());
  for (OwnAddress& address : settings.own_addresses) {
    address.zone = config_integer_in_range(address.zone_text).value_or(0);
    address.net = config_integer_in_range(address.net_text).value_or(0);
    address.node = config_integer_in_range(address.node_text).value_or(0);
  }
  return settings;
}

}  // namespace zandrell
