#pragma once
// The ground most tests of program code stand on: a fresh scratch
// directory, the system platform rooted in it, and a TestPlatform over that
// (fixed clock, captured screen, call log, faults on demand).

#include <memory>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {

struct ScratchPlatform {
  ScratchDirectory dir;
  std::unique_ptr<Platform> system = make_system_platform({}, dir.path().string());
  TestPlatform platform{*system};
};

}  // namespace zandrell::testing
