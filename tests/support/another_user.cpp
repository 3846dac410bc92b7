#include "support/another_user.h"

#include <unistd.h>

namespace zandrell::testing {
namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";

}  // namespace

std::string why_not_as_another_user() {
  if (program_system() == ProgramSystem::windows)
    return "the Wine prefix belongs to the user running the tests, and Wine refuses a prefix another user owns";
  if (::geteuid() != 0) return "";
  if (::access(setpriv, X_OK) != 0) return "the tests run as root and setpriv is not there to drop privileges";
  return "";
}

ProgramRun run_as_nobody(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments) {
  if (::geteuid() != 0) return run_program(program, directory, arguments);
  std::vector<std::string> words = {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                                    "--clear-groups", program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_program(setpriv, directory, words);
}

}  // namespace zandrell::testing
