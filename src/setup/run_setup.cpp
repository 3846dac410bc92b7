#include "setup/run_setup.h"

#include <algorithm>
#include <new>

#include "config/check_settings.h"
#include "config/read_settings.h"
#include "config/write_settings.h"
#include "driver/failure_words.h"
#include "log/activity_log.h"
#include "setup/current_settings.h"
#include "setup/explain_netmail.h"
#include "setup/run_conditions.h"
#include "setup/setting_texts.h"
#include "setup/setup_dialogue.h"
#include "setup/setup_help.h"
#include "setup/setup_options.h"
#include "setup/show_settings.h"

namespace zandrell {
namespace {

constexpr char no_file_text[] = "zrsetup: there is no ZANDRELL.CFG in this directory\n";

// The fatal error report as zandrell shows it on the screen: the report
// line, then the failure in words (zrsetup keeps no log).
// Out of memory, the words may not be had: the report line stands alone.
SetupExit report_failure(Console& console, const Failure& failure) {
  console.write(std::string(failure.what()) + "\n");
  try {
    console.write(printable(failure_words(failure)) + "\n");
  } catch (const std::bad_alloc&) {
  }
  return SetupExit::failure;
}

SetupExit usage_error(Console& console, const std::string& message) {
  console.write("zrsetup: " + message + "\nzrsetup --help lists the options.\n");
  return SetupExit::usage_error;
}

// The settings given on the command line over those already there.
SetupExit write_from_options(Platform& platform, Console& console, const SetupRequest& request) {
  std::optional<Settings> current = current_settings(platform);
  Settings settings = apply_request(request, current.value_or(fresh_settings()));
  if (settings.default_zone.empty() && !is_unused(settings.own_addresses[0]))
    settings.default_zone = std::to_string(settings.own_addresses[0].zone);

  std::vector<std::string> lines = settings_lines(settings);
  std::vector<ConfigurationProblem> problems = layout_problems(lines);
  if (!problems.empty()) {
    std::string message = "ZANDRELL.CFG is not written; the settings would have these problems:\n";
    for (const ConfigurationProblem& problem : problems) message += "  " + problem_text(problem) + "\n";
    message += "Give the settings that mend them (--address sets lines 8-37).";
    return usage_error(console, message);
  }
  for (const ConfigurationProblem& problem : directory_problems(platform, lines))
    console.write("zrsetup: warning: " + problem_text(problem) + "\n");
  write_settings(platform, settings);
  console.write("ZANDRELL.CFG written.\n");
  return SetupExit::done;
}

// Read as the program reads it, a file whose lines end in LF alone is one
// long first line: there are no settings to show or to read messages by.
SetupExit wrong_line_ends(Console& console, const std::vector<std::string>& lines) {
  console.write("ZANDRELL.CFG: its lines end in LF alone, so it reads as " + std::to_string(lines.size()) +
                (lines.size() == 1 ? " line" : " lines") +
                " and zandrell stops on it; each line must end in CR LF: convert the file (unix2dos "
                "ZANDRELL.CFG, for one), or write it anew with zrsetup.\n");
  return SetupExit::problems;
}

SetupExit show(Platform& platform, Console& console) {
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (!lines) {
    console.write(no_file_text);
    return SetupExit::problems;
  }
  if (lines_end_in_lf_alone(*lines)) return wrong_line_ends(console, *lines);
  std::optional<Settings> settings = current_settings(platform);
  if (!settings) {
    console.write(no_file_text);
    return SetupExit::problems;
  }
  console.write(settings_listing(*settings));
  if (!layout_problems(*lines).empty()) console.write("ZANDRELL.CFG has problems; zrsetup --check lists them.\n");
  return SetupExit::done;
}

// Everything a run would stop on, or never find, that can be known
// before it runs.
SetupExit check(Platform& platform, Console& console) {
  std::optional<std::vector<ConfigurationProblem>> problems = check_for_a_run(platform);
  if (!problems) {
    console.write(no_file_text);
    return SetupExit::problems;
  }
  for (const ConfigurationProblem& problem : *problems)
    console.write(printable("ZANDRELL.CFG " + problem_text(problem)) + "\n");
  if (!problems->empty()) return SetupExit::problems;
  console.write("ZANDRELL.CFG: no problems found.\n");
  return SetupExit::done;
}

// What zandrell would do with each stored message, read exactly as it reads
// them, with its own configuration reader.
SetupExit explain(Platform& platform, Console& console) {
  if (platform.find_files(configuration_file_name, Place::find_configuration).empty()) {
    console.write(no_file_text);
    return SetupExit::problems;
  }
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (lines && lines_end_in_lf_alone(*lines)) return wrong_line_ends(console, *lines);
  const Settings settings = read_settings(platform);
  NetmailExplanation explanation = explain_netmail(platform, settings);
  for (const std::string& line : explanation.lines) console.write(line + "\n");
  return explanation.run_stops ? SetupExit::problems : SetupExit::done;
}

SetupExit dialogue(Platform& platform, Console& console) {
  std::optional<Settings> current = current_settings(platform);
  std::optional<Settings> settings = setup_dialogue(platform, console, current.value_or(fresh_settings()), current.has_value());
  if (!settings) {
    console.write("Nothing written.\n");
    return SetupExit::problems;
  }
  write_settings(platform, *settings);
  console.write("ZANDRELL.CFG written.\n");
  return SetupExit::done;
}

SetupExit run_request(Platform& platform, Console& console, const SetupRequest& request, bool interactive) {
  if (!request.sets_anything() && !request.show && !request.check && !request.explain) {
    if (interactive) return dialogue(platform, console);
    return usage_error(console, "no option given, and standard input is not a terminal to ask on");
  }
  SetupExit result = SetupExit::done;
  if (request.sets_anything()) result = write_from_options(platform, console, request);
  if (result != SetupExit::done) return result;
  if (request.show) result = std::max(result, show(platform, console));
  if (request.check) result = std::max(result, check(platform, console));
  if (request.explain) result = std::max(result, explain(platform, console));
  return result;
}

}  // namespace

SetupExit run_setup(Platform& platform, Console& console, const std::vector<std::string>& arguments, bool interactive) {
  UsageError error;
  std::optional<SetupRequest> request = parse_setup_options(arguments, error);
  if (!request) return usage_error(console, error.message);
  if (request->help) {
    console.write(setup_help_text());
    return SetupExit::done;
  }
  try {
    return run_request(platform, console, *request, interactive);
  } catch (const Failure& failure) {
    return report_failure(console, failure);
  } catch (const std::bad_alloc&) {
    return report_failure(console, Failure(failure::out_of_memory, Place::memory));
  }
}

}  // namespace zandrell
