#include "config/read_settings.h"

#include "config/config_line.h"
#include "config/number_conversion.h"

namespace zandrell {

Settings read_settings(Platform& platform) {
  Settings settings;
  std::string line_6;
  {
    std::unique_ptr<File> file = platform.open_for_reading(configuration_file_name, Place::open_configuration);
    if (!file) throw Failure(failure::file_not_found, Place::open_configuration);
    ConfigLineReader reader(*file);
    auto next = [&] { return reader.config_line(Place::read_configuration); };
    settings.first_line = next();
    settings.netmail_dir = next();
    settings.queue_dir = next();
    settings.attach_source_dir = next();
    settings.attach_target_dir = next();
    line_6 = next();
    settings.default_zone = next();
    for (OwnAddress& address : settings.own_addresses) {
      address.zone_text = next();
      address.net_text = next();
      address.node_text = next();
    }
  }
  for (OwnAddress& address : settings.own_addresses) {
    address.zone = to_config_integer(address.zone_text, Place::configuration_number);
    address.net = to_config_integer(address.net_text, Place::configuration_number);
    address.node = to_config_integer(address.node_text, Place::configuration_number);
  }
  settings.include_non_local = line_6 == "Y";
  return settings;
}

}  // namespace zandrell
