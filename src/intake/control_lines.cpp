#include "intake/control_lines.h"

#include <algorithm>
#include <optional>

#include "config/number_conversion.h"
#include "intake/intl_destination.h"
#include "intake/letter_text.h"

namespace zandrell {
namespace {

constexpr std::string_view via_key = "\x01VIA", intl_key = "\x01INTL", topt_key = "\x01TOPT",
                           flags_key = "\x01" "FLAGS";

// The zone is read from a fixed field of an INTL line: right after the
// keyword and one blank, six characters wide (the five digits of any zone
// and its ":").
constexpr std::size_t zone_field_start = intl_key.size() + 1, zone_field_width = 6;

// A configured (signed) number and a column (unsigned) number are equal
// only by value: -1 never equals 65535.
bool same_number(std::int16_t configured, std::uint16_t column) {
  return static_cast<int>(configured) == static_cast<int>(column);
}

// `zone` is nullopt for a zone beyond 32 bits, which no configured zone
// equals.
bool is_destination(const OwnAddress& own, std::optional<std::uint16_t> zone, const MessageRow& row) {
  return zone && same_number(own.zone, *zone) && same_number(own.net, row.dest_net) &&
         same_number(own.node, row.dest_node);
}

// Nothing but control lines before the first VIA line (or, without one, a
// last line of at most two characters before its CR). Returns the number
// of the line that holds a body, or 0.
std::size_t body_line(const std::vector<std::string_view>& lines) {
  std::size_t v = find_control_line(lines, via_key);
  if (v == 0) return lines.back().size() <= longest_empty_line ? 0 : lines.size();
  if (v == 1) return 0;  // nothing precedes it
  std::string_view before = lines[v - 2];
  return before.front() == '\x01' || before.size() <= longest_line_before_via ? 0 : v - 1;
}

std::optional<std::uint16_t> destination_zone(std::string_view line) {
  std::string_view zone = line.substr(std::min(line.size(), zone_field_start), zone_field_width);
  return to_column_integer(zone.substr(0, zone.find(':')));
}

}  // namespace

std::size_t find_control_line(const std::vector<std::string_view>& lines, std::string_view key) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].substr(0, key.size()) == key) return i + 1;
  return 0;
}

Verdict apply_control_lines(const std::vector<std::string_view>& lines, const Settings& settings,
                            MessageRow& row) {
  if (std::size_t body = body_line(lines)) return {Rule::body_not_empty, body, lines[body - 1].size()};

  std::optional<std::uint16_t> zone;
  if (std::size_t z = find_control_line(lines, intl_key); z == 0) {
    zone = to_column_integer(settings.default_zone);
  } else {
    zone = destination_zone(lines[z - 1]);
    // The zone keeps its own rule; a destination written in full names
    // its net and node too.
    if (std::optional<NetAndNode> intl = intl_net_and_node(lines[z - 1].substr(intl_key.size()))) {
      row.dest_net = intl->net;
      row.dest_node = intl->node;
    }
  }
  // A number beyond 32 bits keeps the message only once the rules that
  // leave a message silently have had their say.
  bool too_large = !zone;
  row.dest_zone = zone.value_or(0);

  if (std::size_t t = find_control_line(lines, topt_key); t == 0) {
    row.dest_point = 0;
    for (std::size_t entry = 0; entry < settings.own_addresses.size(); ++entry)
      if (is_destination(settings.own_addresses[entry], zone, row)) return {Rule::own_address, 0, 0, entry};
  } else {
    // A point is only ever a point of the main address.
    if (!is_destination(settings.own_addresses[0], zone, row)) return {Rule::point_of_other_node};
    std::string_view line = lines[t - 1];
    std::size_t blank = line.find(' ');
    std::string_view point = blank == std::string_view::npos ? line : line.substr(blank + 1);
    point.remove_suffix(1);  // the CR
    std::optional<std::uint16_t> value = to_column_integer(point);
    too_large = too_large || !value;
    row.dest_point = value.value_or(0);
  }

  std::size_t f = find_control_line(lines, flags_key);
  // The flags follow the keyword; "IMM" counts anywhere among them.
  row.immediate = f != 0 && lines[f - 1].find("IMM", flags_key.size()) != std::string_view::npos ? 1 : 0;
  return {too_large ? Rule::number_too_large : Rule::taken};
}

}  // namespace zandrell
