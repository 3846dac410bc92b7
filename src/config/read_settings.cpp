#include "config/read_settings.h"

#include "config/config_line_reader.h"
#include "config/number_conversion.h"
#include "config/settings_layout.h"

namespace zandrell {

std::optional<std::vector<std::string>> read_configuration_lines(Platform& platform) {
  std::unique_ptr<File> file = platform.open_for_reading(configuration_file_name, Place::open_configuration);
  if (!file) return std::nullopt;
  ConfigLineReader reader(*file);
  std::vector<std::string> lines;
  while (lines.size() < configuration_line_count) {
    std::optional<std::string> line = reader.next_line(Place::read_configuration);
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return lines;
}

Settings settings_from_lines(const std::vector<std::string>& lines, Settings base) {
  auto take = [&](int line, std::string& field) {
    if (static_cast<std::size_t>(line) <= lines.size()) field = lines[static_cast<std::size_t>(line - 1)];
  };
  take(config_line::first_line, base.first_line);
  take(config_line::netmail_dir, base.netmail_dir);
  take(config_line::queue_dir, base.queue_dir);
  take(config_line::attach_source_dir, base.attach_source_dir);
  take(config_line::attach_target_dir, base.attach_target_dir);
  if (static_cast<std::size_t>(config_line::include_non_local) <= lines.size())
    base.include_non_local = lines[config_line::include_non_local - 1] == non_local_on;
  take(config_line::default_zone, base.default_zone);
  for (std::size_t i = 0; i < base.own_addresses.size(); ++i) {
    OwnAddress& address = base.own_addresses[i];
    take(address_line(i, AddressPart::zone), address.zone_text);
    take(address_line(i, AddressPart::net), address.net_text);
    take(address_line(i, AddressPart::node), address.node_text);
  }
  return base;
}

Settings read_settings(Platform& platform) {
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (!lines) throw Failure(failure::file_not_found, Place::open_configuration);
  // The failure names the first missing line's read, as a line-by-line
  // reader stopping there would.
  if (lines->size() < configuration_line_count) throw Failure(failure::input_past_end, Place::read_configuration);
  Settings settings = settings_from_lines(*lines, {});
  for (OwnAddress& address : settings.own_addresses) {
    address.zone = to_config_integer(address.zone_text, Place::configuration_number);
    address.net = to_config_integer(address.net_text, Place::configuration_number);
    address.node = to_config_integer(address.node_text, Place::configuration_number);
  }
  return settings;
}

}  // namespace zandrell
