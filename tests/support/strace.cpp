#include "support/strace.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace zandrell::testing {

std::string find_strace() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && std::filesystem::exists(dir + "/strace")) return dir + "/strace";
  return "";
}

}  // namespace zandrell::testing
