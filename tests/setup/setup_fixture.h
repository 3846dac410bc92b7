#pragma once
// zrsetup run in-process on a scratch directory, with the typed lines given
// and the screen captured.

#include <gtest/gtest.h>

#include <sstream>

#include "config/read_settings.h"
#include "platform/system_platform.h"
#include "setup/console.h"
#include "setup/run_setup.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {

class SetupRun : public ::testing::Test {
 protected:
  // Runs zrsetup with `arguments`; `typed` is what the user types, one
  // line per entry; `interactive` tells it standard input is a terminal.
  SetupExit run(const std::vector<std::string>& arguments, const std::vector<std::string>& typed = {},
                bool interactive = false) {
    std::string input;
    for (const std::string& line : typed) input += line + "\n";
    std::istringstream in(input);
    std::ostringstream out;
    StreamConsole console(in, out);
    SetupExit exit = run_setup(*platform, console, arguments, interactive);
    screen = out.str();
    return exit;
  }
  SetupExit run_interactive(const std::vector<std::string>& typed) { return run({}, typed, true); }

  Settings written() { return read_settings(*platform); }

  ScratchDirectory dir;
  std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string());
  std::string screen;
};

}  // namespace zandrell::testing
