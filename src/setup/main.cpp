// zrsetup: makes and checks ZANDRELL.CFG. Standard input and output are
// its terminal; files go through the system platform.

#include <iostream>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "setup/console.h"
#include "setup/run_setup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto platform = zandrell::make_system_platform({});
  zandrell::StreamConsole console(std::cin, std::cout);
  bool interactive = zandrell::standard_input_is_terminal();
  return static_cast<int>(zandrell::run_setup(*platform, console, arguments, interactive));
}
