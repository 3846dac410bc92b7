// The .deb made from this build tree, as Debian's own checker sees it.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/search_path.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

TEST(DebianPackage, LintianFindsNoErrorAndNoWarning) {
  const std::string lintian = find_on_path("lintian");
  if (find_on_path("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed: this is no Debian system";
  if (lintian.empty()) GTEST_SKIP() << "lintian is not installed (tools/run-tests installs it)";

  // A package of its own, made in the scratch directory: the test does not
  // depend on one left in the build tree, nor meet a cpack run there. Made
  // under the strictest umask, whose directories the package must not keep.
  ScratchDirectory out;
  ProgramRun pack = run_program("/bin/sh", out.path(),
                                {"-c", "umask 077 && exec \"$0\" \"$@\"", ZANDRELL_CPACK, "-G", "DEB", "--config",
                                 ZANDRELL_BUILD_TREE "/CPackConfig.cmake", "-B", out.path().string()});
  ASSERT_EQ(pack.exit_code, 0) << pack.screen;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << pack.screen;

  ProgramRun check = run_program(lintian, out.path(), {"--pedantic", "--display-info", deb.string()});
  std::istringstream lines(check.screen);
  std::string errors_and_warnings;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) errors_and_warnings += line + "\n";
  EXPECT_EQ(errors_and_warnings, "") << check.screen;
  EXPECT_EQ(check.exit_code, 0) << check.screen;
}

}  // namespace
}  // namespace zandrell::testing
