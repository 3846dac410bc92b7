#include "setup/setup_dialogue.h"

#include <string>

#include "config/check_settings.h"
#include "config/write_settings.h"
#include "setup/setup_questions.h"
#include "setup/show_settings.h"

namespace zandrell {
namespace {

// Puts an answer into its field; false when the input has ended.
template <class Field, class Answer>
bool take(Field& field, std::optional<Answer> answer) {
  if (!answer) return false;
  field = std::move(*answer);
  return true;
}

}  // namespace

std::optional<Settings> setup_dialogue(Platform& platform, Console& console, const Settings& start, bool existing) {
  SetupQuestions ask(platform, console);
  ask.say("Setup of Zandrell: the settings in ZANDRELL.CFG, in this directory.");
  ask.say(existing ? "The values shown are those of the ZANDRELL.CFG here."
                        : "There is no ZANDRELL.CFG here yet; the values shown are the defaults.");
  ask.say("Enter keeps the value in brackets; \"-\" empties it (a directory: the current one;");
  ask.say("an address: unused). Directories end in \"\\\" (or \"/\").");
  ask.say("");

  Settings result = start;
  // Each question is asked only when the one before it was answered. The
  // main address comes before the default zone, so that a file without a
  // default zone is offered the main address's zone.
  bool answered =
      take(result.first_line, ask.text("First line (a note of your own; not used)", start.first_line)) &&
      take(result.netmail_dir, ask.directory("Netmail directory (the *.MSG files)", start.netmail_dir)) &&
      take(result.queue_dir, ask.directory("Queue directory (D'Bridge's queue files)", start.queue_dir)) &&
      take(result.attach_source_dir,
           ask.directory("Attach source directory (where attached TIC files are)", start.attach_source_dir)) &&
      take(result.attach_target_dir,
           ask.directory("Attach target directory (where TIC files are copied to)", start.attach_target_dir)) &&
      take(result.include_non_local,
           ask.y_or_n("Take file attaches without the Local attribute too, Y or N", start.include_non_local)) &&
      take(result.own_addresses[0], ask.address(0, start.own_addresses[0])) &&
      take(result.default_zone, ask.zone("Default zone (for messages without an INTL line)",
                                         start.default_zone.empty() ? result.own_addresses[0].zone_text
                                                                    : start.default_zone));
  for (std::size_t i = 1; answered && i < result.own_addresses.size(); ++i)
    answered = take(result.own_addresses[i], ask.address(i, start.own_addresses[i]));
  if (!answered) return std::nullopt;

  ask.say("");
  ask.say("ZANDRELL.CFG will hold:");
  console.write(settings_listing(result));
  // Every answer was checked as it came; this only guards the layout.
  std::vector<ConfigurationProblem> problems = layout_problems(settings_lines(result));
  for (const ConfigurationProblem& problem : problems) ask.say(problem_text(problem));
  if (!problems.empty()) return std::nullopt;
  std::optional<bool> write = ask.yes("Write ZANDRELL.CFG?");
  if (!write || !*write) return std::nullopt;
  return result;
}

}  // namespace zandrell
