#include "setup/setup_options.h"

#include <array>

#include "config/write_settings.h"
#include "setup/setting_texts.h"

namespace zandrell {
namespace {

constexpr std::array<OptionSpec, 12> option_table = {{
    {OptionId::first_line, "--first-line", "TEXT", "line 1: a note of your own; Zandrell does not use it"},
    {OptionId::netmail, "--netmail", "DIR", "line 2: the netmail directory (the *.MSG files)"},
    {OptionId::queue, "--queue", "DIR", "line 3: the D'Bridge queue directory"},
    {OptionId::source, "--source", "DIR", "line 4: where attached TIC files are found"},
    {OptionId::target, "--target", "DIR", "line 5: where attached TIC files are copied to\n(their queue lines name the copies)"},
    {OptionId::non_local, "--non-local", "Y|N", "line 6: Y takes file attaches without the Local\nattribute too"},
    {OptionId::zone, "--zone", "N", "line 7: the zone of a message without an INTL line"},
    {OptionId::address, "--address", "ZONE:NET/NODE",
     "lines 8-37: an own address; once per address, the main\none first, up to ten (\"\" for an unused entry)"},
    {OptionId::check, "--check", "",
     "report every problem of ZANDRELL.CFG by line number, and\nwhat a run would stop on: its directories, the queue\nfiles it cannot write"},
    {OptionId::show, "--show", "", "print the settings of ZANDRELL.CFG by name"},
    {OptionId::explain, "--explain", "",
     "say what zandrell would do with each stored message: the\nqueue entries it would write, or why the message stays,\nand where a run would stop (changes nothing)"},
    {OptionId::help, "--help", "", "print this text"},
}};

const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& spec : option_table)
    if (spec.name == name) return &spec;
  return nullptr;
}

// False, with `error` saying why `spec` cannot be carried out.
bool refuse(const OptionSpec& spec, UsageError& error, const std::string& why) {
  error.message = std::string(spec.name) + ": " + why;
  return false;
}

// Puts `value` into `field`, which a command line may set only once.
template <typename Field, typename Value>
bool set_once(const OptionSpec& spec, Field& field, Value value, UsageError& error) {
  if (field) return refuse(spec, error, "given twice");
  field = std::move(value);
  return true;
}

// The flag an action option (--check, --show, --explain, --help) sets;
// nullptr for an option that gives a setting.
bool* action_flag(OptionId id, SetupRequest& request) {
  switch (id) {
    case OptionId::check: return &request.check;
    case OptionId::show: return &request.show;
    case OptionId::explain: return &request.explain;
    case OptionId::help: return &request.help;
    default: return nullptr;
  }
}

// The next own address: the main one first, then "" for an unused entry
// or an address, up to ten in all.
bool add_address(const OptionSpec& spec, const std::string& value, SetupRequest& request, UsageError& error) {
  if (request.addresses.size() == Settings{}.own_addresses.size()) return refuse(spec, error, "more than ten addresses");
  if (trimmed(value).empty()) {
    if (request.addresses.empty())
      return refuse(spec, error, "the first address is the main address and must be given");
    request.addresses.emplace_back();
    return true;
  }
  std::optional<OwnAddress> address = parse_address(value);
  if (!address) return refuse(spec, error, "\"" + value + "\" is not an address zone:net/node (for example 2:240/5)");
  request.addresses.push_back(*address);
  return true;
}

// A setting of lines 1 to 7, checked and in the form it is written in.
bool set_line(const OptionSpec& spec, const std::string& value, SetupRequest& request, UsageError& error) {
  switch (spec.id) {
    case OptionId::first_line: return set_once(spec, request.first_line, value, error);
    case OptionId::netmail: return set_once(spec, request.netmail_dir, with_trailing_separator(value), error);
    case OptionId::queue: return set_once(spec, request.queue_dir, with_trailing_separator(value), error);
    case OptionId::source: return set_once(spec, request.attach_source_dir, with_trailing_separator(value), error);
    case OptionId::target: return set_once(spec, request.attach_target_dir, with_trailing_separator(value), error);
    case OptionId::non_local: {
      std::optional<bool> on = parse_y_or_n(value);
      if (!on) return refuse(spec, error, "\"" + value + "\" is neither Y nor N");
      return set_once(spec, request.include_non_local, *on, error);
    }
    case OptionId::zone: {
      std::optional<std::string> zone = parse_zone(value);
      if (!zone) return refuse(spec, error, "\"" + value + "\" is not a zone number (1 to 32767)");
      return set_once(spec, request.default_zone, *zone, error);
    }
    default: return true;
  }
}

// Puts one option with its value into `request`; false with `error` set
// when the value or the repetition is wrong.
bool take_option(const OptionSpec& spec, const std::string& value, SetupRequest& request, UsageError& error) {
  if (bool* flag = action_flag(spec.id, request)) {
    *flag = true;
    return true;
  }
  if (!fits_on_a_line(value))
    return refuse(spec, error, "a value cannot hold a CR or a 0x1A byte (it would not stay on its line)");
  if (spec.id == OptionId::address) return add_address(spec, value, request, error);
  return set_line(spec, value, request, error);
}

}  // namespace

std::span<const OptionSpec> setup_options() { return option_table; }

bool SetupRequest::sets_anything() const {
  return first_line || netmail_dir || queue_dir || attach_source_dir || attach_target_dir || include_non_local ||
         default_zone || !addresses.empty();
}

std::optional<SetupRequest> parse_setup_options(const std::vector<std::string>& arguments, UsageError& error) {
  SetupRequest request;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string word = arguments[i];
    std::optional<std::string> value;
    if (std::size_t equals = word.find('='); word.starts_with("--") && equals != std::string::npos) {
      value = word.substr(equals + 1);
      word.resize(equals);
    }
    const OptionSpec* spec = find_option(word);
    if (!spec) {
      error.message = word.starts_with("-") ? word + ": no such option" : "\"" + word + "\": not an option";
      return std::nullopt;
    }
    if (spec->value.empty() && value) {
      error.message = word + ": takes no value";
      return std::nullopt;
    }
    if (!spec->value.empty() && !value) {
      if (i + 1 == arguments.size()) {
        error.message = word + ": needs a value (" + std::string(spec->value) + ")";
        return std::nullopt;
      }
      value = arguments[++i];
    }
    if (!take_option(*spec, value.value_or(""), request, error)) return std::nullopt;
  }
  return request;
}

Settings apply_request(const SetupRequest& request, Settings base) {
  if (request.first_line) base.first_line = *request.first_line;
  if (request.netmail_dir) base.netmail_dir = *request.netmail_dir;
  if (request.queue_dir) base.queue_dir = *request.queue_dir;
  if (request.attach_source_dir) base.attach_source_dir = *request.attach_source_dir;
  if (request.attach_target_dir) base.attach_target_dir = *request.attach_target_dir;
  if (request.include_non_local) base.include_non_local = *request.include_non_local;
  if (request.default_zone) base.default_zone = *request.default_zone;
  if (!request.addresses.empty()) {
    base.own_addresses = {};
    for (std::size_t i = 0; i < request.addresses.size(); ++i) base.own_addresses[i] = request.addresses[i];
  }
  return base;
}

}  // namespace zandrell
