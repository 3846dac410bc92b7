#include "setup/show_settings.h"

#include "config/settings_layout.h"
#include "setup/setting_texts.h"

namespace zandrell {
namespace {

// "  2     netmail directory        NETMAIL\"
std::string row(const std::string& lines, const std::string& name, const std::string& value) {
  std::string text = lines;
  text.resize(7, ' ');
  text += name;
  if (text.size() < 33) text.resize(33, ' ');
  return text + " " + value + "\n";
}

std::string directory_value(const std::string& directory) {
  return directory.empty() ? "(empty: the current directory)" : directory;
}

}  // namespace

std::string settings_listing(const Settings& settings) {
  auto single = [](int line) { return std::to_string(line); };
  std::string text;
  text += row(single(config_line::first_line), "first line", settings.first_line);
  text += row(single(config_line::netmail_dir), "netmail directory", directory_value(settings.netmail_dir));
  text += row(single(config_line::queue_dir), "queue directory", directory_value(settings.queue_dir));
  text += row(single(config_line::attach_source_dir), "attach source directory",
              directory_value(settings.attach_source_dir));
  text += row(single(config_line::attach_target_dir), "attach target directory",
              directory_value(settings.attach_target_dir));
  text += row(single(config_line::include_non_local), "take non-local messages",
              settings.include_non_local ? non_local_on : non_local_off);
  text += row(single(config_line::default_zone), "default zone", settings.default_zone);
  for (std::size_t i = 0; i < settings.own_addresses.size(); ++i) {
    const OwnAddress& address = settings.own_addresses[i];
    std::string lines = single(address_line(i, AddressPart::zone)) + "-" + single(address_line(i, AddressPart::node));
    std::string name = "address " + std::to_string(i) + (i == 0 ? " (main)" : "");
    text += row(lines, name, is_unused(address) ? "unused" : address_text(address));
  }
  return text;
}

}  // namespace zandrell
