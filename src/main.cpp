// zandrell and zandr286: one source, built twice; ZANDRELL_MINIMUM_PROCESSOR
// names the processor each one needs.

#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto platform = zandrell::make_system_platform(std::move(arguments));
  return static_cast<int>(zandrell::run_program(*platform, {ZANDRELL_MINIMUM_PROCESSOR}));
}
