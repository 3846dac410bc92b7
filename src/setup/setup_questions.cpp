#include "setup/setup_questions.h"

#include "config/write_settings.h"
#include "setup/setting_texts.h"

namespace zandrell {
namespace {
constexpr char cannot_hold[] = "  A line of the file cannot hold that; please type it again.";
}  // namespace

void SetupQuestions::say(std::string_view text) { console_.write(std::string(text) + "\n"); }

std::optional<std::string> SetupQuestions::answer(std::string_view question, const std::string& current,
                                                  std::string_view shown) {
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

std::optional<std::string> SetupQuestions::text(std::string_view question, const std::string& current) {
  for (;;) {
    std::optional<std::string> typed = answer(question, current, current);
    if (!typed || fits_on_a_line(*typed)) return typed;
    say(cannot_hold);
  }
}

std::optional<std::string> SetupQuestions::directory(std::string_view question, const std::string& current) {
  for (;;) {
    std::optional<std::string> typed = answer(question, current, current.empty() ? "empty: the current directory" : current);
    if (!typed) return typed;
    std::string given = trimmed(*typed), dir = with_trailing_separator(given);
    if (!fits_on_a_line(dir)) {
      say(cannot_hold);
      continue;
    }
    if (dir != given) say("  The trailing separator is added: " + dir);
    if (!platform_.directory_exists(dir)) say("  Warning: the directory " + dir + " does not exist.");
    return dir;
  }
}

std::optional<bool> SetupQuestions::y_or_n(std::string_view question, bool current) {
  const std::string shown = current ? "Y" : "N";
  for (;;) {
    std::optional<std::string> typed = answer(question, shown, shown);
    if (!typed) return std::nullopt;
    if (std::optional<bool> on = parse_y_or_n(*typed)) return on;
    say("  Please answer Y or N.");
  }
}

std::optional<std::string> SetupQuestions::zone(std::string_view question, const std::string& current) {
  for (;;) {
    std::optional<std::string> typed = answer(question, current, current);
    if (!typed) return typed;
    if (std::optional<std::string> zone = parse_zone(*typed)) return zone;
    say("  A zone is a number from 1 to 32767.");
  }
}

std::optional<OwnAddress> SetupQuestions::address(std::size_t entry, const OwnAddress& current) {
  const std::string question = entry == 0 ? "Main address (entry 0), zone:net/node"
                                          : "Address " + std::to_string(entry) + ", zone:net/node";
  // The value kept is the one shown: a line out of range never parses
  // back, so it is asked again rather than kept.
  const std::string current_text = address_text(current);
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

std::optional<bool> SetupQuestions::yes(std::string_view question) {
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

}  // namespace zandrell
