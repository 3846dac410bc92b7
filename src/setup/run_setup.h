#pragma once
// The setup program from start to end: the command line, then writing,
// showing or checking ZANDRELL.CFG, or the interactive setup.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "setup/console.h"

namespace zandrell {

enum class SetupExit : int {
  done = 0,
  // --check found problems, --explain what a run would stop on, --show a
  // file with LF line ends; no file to check or show; or the dialogue
  // wrote nothing
  problems = 1,
  usage_error = 2,  // the command line cannot be carried out; nothing was written
  failure = 3,      // a failure of the system: "Error N at pgm-ctr: P" was shown
};

// Runs zrsetup once. `arguments` are the words after the program name;
// `interactive` tells whether standard input is a terminal, which the
// dialogue needs. Files go through `platform`, everything shown and typed
// through `console`. Every `Failure` ends here with its report.
SetupExit run_setup(Platform& platform, Console& console, const std::vector<std::string>& arguments, bool interactive);

}  // namespace zandrell
