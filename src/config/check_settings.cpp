#include "config/check_settings.h"

#include <algorithm>

#include "config/number_conversion.h"
#include "config/read_settings.h"
#include "config/settings.h"
#include "config/settings_layout.h"
#include "platform/path_rules.h"

namespace zandrell {
namespace {

constexpr int directory_lines[] = {config_line::netmail_dir, config_line::queue_dir, config_line::attach_source_dir,
                                   config_line::attach_target_dir};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

ConfigurationProblem at_line(int line, std::string what) {
  return {line, configuration_line_name(line), std::move(what)};
}

std::string short_file_text(const std::vector<std::string>& lines) {
  std::string what = lines.empty() ? "missing: the file holds no line"
                                   : "missing: the file ends after line " + std::to_string(lines.size());
  what += ", and it needs " + std::to_string(configuration_line_count);
  if (lines_end_in_lf_alone(lines)) what += " (its lines end in LF alone; each must end in CR LF)";
  return what;
}

}  // namespace

bool lines_end_in_lf_alone(const std::vector<std::string>& lines) {
  return lines.size() < configuration_line_count &&
         std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.find('\n') != std::string::npos; });
}

std::string problem_text(const ConfigurationProblem& problem) {
  if (problem.line == 0) return problem.name + ": " + problem.what;
  return "line " + std::to_string(problem.line) + " (" + problem.name + "): " + problem.what;
}

std::vector<ConfigurationProblem> layout_problems(const std::vector<std::string>& lines) {
  std::vector<ConfigurationProblem> problems;
  auto present = [&](int line) { return static_cast<std::size_t>(line) <= lines.size(); };
  auto text = [&](int line) -> const std::string& { return lines[static_cast<std::size_t>(line - 1)]; };

  for (int line : directory_lines)
    if (present(line) && !text(line).empty() && !path_rules::is_separator(text(line).back()))
      problems.push_back(at_line(line, quoted(text(line)) + " does not end in \"\\\" or \"/\""));
  if (int line = config_line::include_non_local; present(line) && text(line) != non_local_on && text(line) != non_local_off)
    problems.push_back(at_line(line, quoted(text(line)) + " is neither \"Y\" nor \"N\" (it reads as N)"));
  if (int line = config_line::default_zone; present(line)) {
    std::optional<std::uint16_t> zone = to_column_integer(text(line));
    if (!zone) problems.push_back(at_line(line, quoted(text(line)) + " is out of range"));
    else if (*zone == 0) problems.push_back(at_line(line, quoted(text(line)) + " reads as zone 0"));
  }

  bool main_address_read = true, main_address_zero = true;
  for (int line = config_line::first_address; line <= configuration_line_count && present(line); ++line) {
    std::optional<std::int16_t> value = config_integer_in_range(text(line));
    if (!value) problems.push_back(at_line(line, quoted(text(line)) + " is outside -32768 to 32767"));
    if (line < address_line(1, AddressPart::zone)) {
      main_address_read = main_address_read && value.has_value();
      main_address_zero = main_address_zero && value == 0;
    }
  }
  if (present(address_line(0, AddressPart::node)) && main_address_read && main_address_zero)
    problems.push_back({config_line::first_address, "main address", "entry 0 is 0:0/0; the main address must be set"});

  if (lines.size() < configuration_line_count)
    problems.push_back(at_line(static_cast<int>(lines.size()) + 1, short_file_text(lines)));
  std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  return problems;
}

std::vector<ConfigurationProblem> configuration_problems(Platform& platform, const std::vector<std::string>& lines) {
  std::vector<ConfigurationProblem> problems = layout_problems(lines);
  std::vector<ConfigurationProblem> missing = directory_problems(platform, lines);
  problems.insert(problems.end(), missing.begin(), missing.end());
  std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  return problems;
}

std::optional<std::vector<ConfigurationProblem>> check_configuration(Platform& platform) {
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (!lines) return std::nullopt;
  return configuration_problems(platform, *lines);
}

}  // namespace zandrell
