#pragma once
// The program from start to end: start-up checks, banner, help text, log,
// configuration, the phases in their fixed order, and the exit code.

#include "driver/exit_codes.h"
#include "platform/platform.h"

namespace zandrell {

// The processor each program needs: 386 for zandrell, 286 for zandr286.
struct ProgramNeeds {
  int minimum_processor = 386;
};

// Runs the whole program once on `platform`. Every failure it does not
// handle ends here with the fatal error report on the screen, the failure
// in words on the screen and in the log (failure_report.h), and
// `RunResult::failure`; nothing deeper ends the process.
RunResult run_program(Platform& platform, ProgramNeeds needs);

}  // namespace zandrell
