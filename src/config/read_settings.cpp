#include "config/read_settings.h"

#include "config/check_settings.h"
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

namespace {

// Why a file of fewer lines than the configuration has ends early: a file
// written with LF line ends reads as one long line.
std::string short_file_reason(const std::vector<std::string>& lines) {
  if (lines_end_in_lf_alone(lines)) return "its lines end in LF, not in CR LF";
  return "it ends after line " + std::to_string(lines.size()) + " of " + std::to_string(configuration_line_count);
}

// Address line `line`'s number, which must lie in -32768 to 32767.
std::int16_t address_number(const std::string& text, int line) {
  if (std::optional<std::int16_t> value = config_integer_in_range(text)) return *value;
  throw Failure(failure::overflow, Place::configuration_number, configuration_file_name,
                "line " + std::to_string(line) + " (" + configuration_line_name(line) + ") holds \"" + text +
                    "\", outside -32768 to 32767");
}

}  // namespace

Settings read_settings(Platform& platform) {
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (!lines)
    throw Failure(failure::file_not_found, Place::open_configuration, configuration_file_name,
                  std::string(reason_of_number(failure::file_not_found)));
  // The failure names the first missing line's read, as a line-by-line
  // reader stopping there would.
  if (lines->size() < configuration_line_count)
    throw Failure(failure::input_past_end, Place::read_configuration, configuration_file_name,
                  short_file_reason(*lines));
  Settings settings = settings_from_lines(*lines, {});
  for (std::size_t i = 0; i < settings.own_addresses.size(); ++i) {
    OwnAddress& address = settings.own_addresses[i];
    address.zone = address_number(address.zone_text, address_line(i, AddressPart::zone));
    address.net = address_number(address.net_text, address_line(i, AddressPart::net));
    address.node = address_number(address.node_text, address_line(i, AddressPart::node));
  }
  return settings;
}

}  // namespace zandrell
