#include "setup/setup_dialogue.h"

#include <string>

#include "config/check_settings.h"
#include "config/write_settings.h"
#include "setup/setting_texts.h"
#include "setup/show_settings.h"

namespace zandrell {
namespace {

class Dialogue {
 public:
  Dialogue(Platform& platform, Console& console) : platform_(platform), console_(console) {}

  void say(std::string_view text) { console_.write(std::string(text) + "\n"); }

  // The answer to `question` with `current` kept by an empty line and
  // emptied by "-"; `shown` is how the current value is shown. nullopt
  // when the input has ended.
  std::optional<std::string> answer(std::string_view question, const std::string& current, std::string_view shown) {
    console_.write(std::string(question) + " [" + std::string(shown) + "]: ");
    std::optional<std::string> line = console_.read_line();
    if (!line) {
      say("");
      say("The input has ended.");
      return std::nullopt;
    }
    if (line->empty()) return current;
    if (trimmed(*line) == "-") return std::string();
    return line;
  }

  std::optional<std::string> text(std::string_view question, const std::string& current) {
    for (;;) {
      std::optional<std::string> typed = answer(question, current, current);
      if (!typed || fits_on_a_line(*typed)) return typed;
      say("  A line of the file cannot hold that; please type it again.");
    }
  }

  std::optional<std::string> directory(std::string_view question, const std::string& current) {
    for (;;) {
      std::optional<std::string> typed = answer(question, current, current.empty() ? "empty: the current directory" : current);
      if (!typed) return typed;
      std::string given = trimmed(*typed), dir = with_trailing_separator(given);
      if (!fits_on_a_line(dir)) {
        say("  A line of the file cannot hold that; please type it again.");
        continue;
      }
      if (dir != given) say("  The trailing separator is added: " + dir);
      if (!platform_.directory_exists(dir)) say("  Warning: the directory " + dir + " does not exist.");
      return dir;
    }
  }

  std::optional<bool> y_or_n(std::string_view question, bool current) {
    for (;;) {
      std::string shown = current ? "Y" : "N";
      std::optional<std::string> typed = answer(question, shown, shown);
      if (!typed) return std::nullopt;
      if (std::optional<bool> on = parse_y_or_n(*typed)) return on;
      say("  Please answer Y or N.");
    }
  }

  std::optional<std::string> zone(std::string_view question, const std::string& current) {
    for (;;) {
      std::optional<std::string> typed = answer(question, current, current);
      if (!typed) return typed;
      if (std::optional<std::string> zone = parse_zone(*typed)) return zone;
      say("  A zone is a number from 1 to 32767.");
    }
  }

  std::optional<OwnAddress> address(std::size_t entry, const OwnAddress& current) {
    std::string question = entry == 0 ? "Main address (entry 0), zone:net/node"
                                      : "Address " + std::to_string(entry) + ", zone:net/node";
    std::string current_text = address_text(current);
    for (;;) {
      std::optional<std::string> typed = answer(question, current_text, current_text.empty() ? "unused" : current_text);
      if (!typed) return std::nullopt;
      if (trimmed(*typed).empty()) {
        if (entry != 0) return OwnAddress{};
        say("  The main address must be given.");
        continue;
      }
      if (std::optional<OwnAddress> address = parse_address(*typed)) return address;
      say("  An address is zone:net/node, for example 2:240/5 (zone 1 to 32767, net and node 0 to 32767).");
    }
  }

  std::optional<bool> yes(std::string_view question) {
    for (;;) {
      console_.write(std::string(question) + " (yes/no): ");
      std::optional<std::string> line = console_.read_line();
      if (!line) {
        say("");
        return std::nullopt;
      }
      std::string typed = trimmed(*line);
      if (typed == "yes" || typed == "YES" || typed == "y" || typed == "Y") return true;
      if (typed == "no" || typed == "NO" || typed == "n" || typed == "N") return false;
      say("  Please answer yes or no.");
    }
  }

 private:
  Platform& platform_;
  Console& console_;
};

// Puts an answer into its field; false when the input has ended.
template <class Field, class Answer>
bool take(Field& field, std::optional<Answer> answer) {
  if (!answer) return false;
  field = std::move(*answer);
  return true;
}

}  // namespace

std::optional<Settings> setup_dialogue(Platform& platform, Console& console, const Settings& start, bool existing) {
  Dialogue dialogue(platform, console);
  dialogue.say("Setup of Zandrell: the settings in ZANDRELL.CFG, in this directory.");
  dialogue.say(existing ? "The values shown are those of the ZANDRELL.CFG here."
                        : "There is no ZANDRELL.CFG here yet; the values shown are the defaults.");
  dialogue.say("Enter keeps the value in brackets; \"-\" empties it (a directory: the current one;");
  dialogue.say("an address: unused). Directories end in \"\\\" (or \"/\").");
  dialogue.say("");

  Settings result = start;
  // Each question is asked only when the one before it was answered.
  bool answered =
      take(result.first_line, dialogue.text("First line (a note of your own; not used)", start.first_line)) &&
      take(result.netmail_dir, dialogue.directory("Netmail directory (the *.MSG files)", start.netmail_dir)) &&
      take(result.queue_dir, dialogue.directory("Queue directory (D'Bridge's queue files)", start.queue_dir)) &&
      take(result.attach_source_dir,
           dialogue.directory("Attach source directory (where attached TIC files are)", start.attach_source_dir)) &&
      take(result.attach_target_dir,
           dialogue.directory("Attach target directory (where TIC files are copied to)", start.attach_target_dir)) &&
      take(result.include_non_local,
           dialogue.y_or_n("Take file attaches without the Local attribute too, Y or N", start.include_non_local)) &&
      take(result.default_zone, dialogue.zone("Default zone (for messages without an INTL line)", start.default_zone));
  for (std::size_t i = 0; answered && i < result.own_addresses.size(); ++i)
    answered = take(result.own_addresses[i], dialogue.address(i, start.own_addresses[i]));
  if (!answered) return std::nullopt;

  dialogue.say("");
  dialogue.say("ZANDRELL.CFG will hold:");
  console.write(settings_listing(result));
  // Every answer was checked as it came; this only guards the layout.
  std::vector<ConfigurationProblem> problems = layout_problems(settings_lines(result));
  for (const ConfigurationProblem& problem : problems) dialogue.say(problem_text(problem));
  if (!problems.empty()) return std::nullopt;
  std::optional<bool> write = dialogue.yes("Write ZANDRELL.CFG?");
  if (!write || !*write) return std::nullopt;
  return result;
}

}  // namespace zandrell
