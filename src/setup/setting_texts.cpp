#include "setup/setting_texts.h"

#include <charconv>

#include "config/number_conversion.h"
#include "config/write_settings.h"
#include "platform/path_rules.h"

namespace zandrell {
namespace {

// A plain decimal number from `low` to 32767: digits only, nothing else.
std::optional<std::int16_t> plain_number(std::string_view text, int low) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-' ||
      value < low || value > 32767)
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

std::string part_text(const std::string& line) {
  std::optional<std::int16_t> value = config_integer_in_range(line);
  return value ? std::to_string(*value) : line;
}

}  // namespace

std::string trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

std::optional<OwnAddress> parse_address(std::string_view text) {
  std::string address = trimmed(text);
  std::size_t colon = address.find(':'), slash = address.find('/', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || slash == std::string::npos) return std::nullopt;
  std::string_view all = address;
  auto zone = plain_number(all.substr(0, colon), 1);
  auto net = plain_number(all.substr(colon + 1, slash - colon - 1), 0);
  auto node = plain_number(all.substr(slash + 1), 0);
  if (!zone || !net || !node) return std::nullopt;
  return own_address(*zone, *net, *node);
}

bool is_unused(const OwnAddress& address) {
  return address.zone_text.empty() && address.net_text.empty() && address.node_text.empty();
}

std::string address_text(const OwnAddress& address) {
  if (is_unused(address)) return {};
  return part_text(address.zone_text) + ":" + part_text(address.net_text) + "/" + part_text(address.node_text);
}

std::string with_trailing_separator(std::string directory) {
  if (directory.empty() || path_rules::is_separator(directory.back())) return directory;
  bool slashes = directory.find('/') != std::string::npos && directory.find('\\') == std::string::npos;
  directory += slashes ? '/' : '\\';
  return directory;
}

std::optional<bool> parse_y_or_n(std::string_view text) {
  std::string answer = trimmed(text);
  if (answer == "Y" || answer == "y") return true;
  if (answer == "N" || answer == "n") return false;
  return std::nullopt;
}

std::optional<std::string> parse_zone(std::string_view text) {
  std::optional<std::int16_t> zone = plain_number(trimmed(text), 1);
  if (!zone) return std::nullopt;
  return std::to_string(*zone);
}

}  // namespace zandrell
