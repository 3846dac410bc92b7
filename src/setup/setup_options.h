#pragma once
// The command line of zrsetup: what each option means, and what a command
// line asks for.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace zandrell {

enum class OptionId { first_line, netmail, queue, source, target, non_local, zone, address, check, show, explain, help };

struct OptionSpec {
  OptionId id;
  std::string_view name;   // "--netmail"
  std::string_view value;  // what follows it ("DIR"), empty for none
  std::string_view help;   // for the help text; "\n" between its lines
};

// Every option, in the order the help text lists them.
std::span<const OptionSpec> setup_options();

// What one command line asks for. Setting options are checked and put in
// the form they are written in: a directory ends in its separator.
struct SetupRequest {
  std::optional<std::string> first_line, netmail_dir, queue_dir, attach_source_dir, attach_target_dir;
  std::optional<bool> include_non_local;
  std::optional<std::string> default_zone;
  std::vector<OwnAddress> addresses;  // entries 0, 1, ... in order; unused ones as three empty texts
  bool check = false, show = false, explain = false, help = false;

  // True when at least one setting is given, so a file is to be written.
  bool sets_anything() const;
};

// A command line that cannot be carried out, and why.
struct UsageError {
  std::string message;  // "--zone: \"x\" is not a zone number (1 to 32767)"
};

// The request made by `arguments` (the words after the program name). A
// value follows its option as the next word or after "=" ("--zone=2").
// Settings may be given once each, `--address` up to ten times.
std::optional<SetupRequest> parse_setup_options(const std::vector<std::string>& arguments, UsageError& error);

// `base` with every setting given in `request` put in: the others keep
// their values, and when addresses are given, all ten entries are set (the
// ones not given unused).
Settings apply_request(const SetupRequest& request, Settings base);

}  // namespace zandrell
