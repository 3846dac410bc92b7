#pragma once
// The questions of the interactive setup, one kind per setting. Each one
// asks until the answer can be used: an empty line keeps the value shown,
// "-" empties it. nullopt means the input has ended.

#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "platform/platform.h"
#include "setup/console.h"

namespace zandrell {

class SetupQuestions {
 public:
  // `platform` is asked only whether directories exist.
  SetupQuestions(Platform& platform, Console& console) : platform_(platform), console_(console) {}

  // Shows `text` as a line.
  void say(std::string_view text);

  // A text for a line of the file, as typed.
  std::optional<std::string> text(std::string_view question, const std::string& current);
  // A directory text, blanks around it removed, its trailing separator
  // added (and said so); a warning when it does not exist.
  std::optional<std::string> directory(std::string_view question, const std::string& current);
  // Y or N.
  std::optional<bool> y_or_n(std::string_view question, bool current);
  // A zone number from 1 to 32767; there is no default when `current` is "".
  std::optional<std::string> zone(std::string_view question, const std::string& current);
  // Own address `entry` as zone:net/node; empty or "-" for unused, except
  // for entry 0, the main address, which must be given.
  std::optional<OwnAddress> address(std::size_t entry, const OwnAddress& current);
  // yes or no (y, n, either case); no value kept.
  std::optional<bool> yes(std::string_view question);

 private:
  // The line typed for `question`, `current` for an empty line, "" for
  // "-"; `shown` is how the current value is shown in brackets.
  std::optional<std::string> answer(std::string_view question, const std::string& current, std::string_view shown);

  Platform& platform_;
  Console& console_;
};

}  // namespace zandrell
