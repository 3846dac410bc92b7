#include "config/write_settings.h"

#include <vector>

#include "config/settings_layout.h"

namespace zandrell {

OwnAddress own_address(std::int16_t zone, std::int16_t net, std::int16_t node) {
  return {zone, net, node, std::to_string(zone), std::to_string(net), std::to_string(node)};
}

std::vector<std::string> settings_lines(const Settings& settings) {
  std::vector<std::string> lines(configuration_line_count);
  auto line = [&](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };
  line(config_line::first_line) = settings.first_line;
  line(config_line::netmail_dir) = settings.netmail_dir;
  line(config_line::queue_dir) = settings.queue_dir;
  line(config_line::attach_source_dir) = settings.attach_source_dir;
  line(config_line::attach_target_dir) = settings.attach_target_dir;
  line(config_line::include_non_local) = std::string(settings.include_non_local ? non_local_on : non_local_off);
  line(config_line::default_zone) = settings.default_zone;
  for (std::size_t i = 0; i < settings.own_addresses.size(); ++i) {
    const OwnAddress& address = settings.own_addresses[i];
    line(address_line(i, AddressPart::zone)) = address.zone_text;
    line(address_line(i, AddressPart::net)) = address.net_text;
    line(address_line(i, AddressPart::node)) = address.node_text;
  }
  return lines;
}

namespace {

// Removes the new file unless it was renamed: a write that stops half way
// leaves nothing behind but the old configuration. Runs while a failure
// unwinds, so it only asks the platform for a removal, which never throws.
class NewFileGuard {
 public:
  explicit NewFileGuard(Platform& platform) : platform_(platform) {}
  ~NewFileGuard() {
    if (!renamed_) (void)platform_.remove_file(new_configuration_file_name);
  }
  NewFileGuard(const NewFileGuard&) = delete;
  NewFileGuard& operator=(const NewFileGuard&) = delete;
  void renamed() { renamed_ = true; }

 private:
  Platform& platform_;
  bool renamed_ = false;
};

}  // namespace

std::string settings_text(const Settings& settings) {
  std::string text;
  for (const std::string& line : settings_lines(settings)) text += line + "\r\n";
  return text;
}

bool fits_on_a_line(std::string_view text) {
  return text.find_first_of("\r\x1a") == std::string_view::npos;
}

void write_settings(Platform& platform, const Settings& settings) {
  const std::string text = settings_text(settings);
  NewFileGuard guard(platform);
  {
    std::unique_ptr<File> file = platform.create_file(new_configuration_file_name, Place::create_new_configuration);
    file->write_at(0, text, Place::write_new_configuration);
    file->flush_to_disk(Place::flush_new_configuration);
  }  // closed before the rename: some systems cannot rename an open file
  platform.rename_file(new_configuration_file_name, configuration_file_name, Place::replace_configuration);
  guard.renamed();
  platform.flush_directory("", Place::flush_configuration_directory);
}

}  // namespace zandrell
