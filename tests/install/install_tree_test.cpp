// What `cmake --install` puts where, and that the manual pages render.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

bool is_executable(const std::filesystem::path& file) { return ::access(file.c_str(), X_OK) == 0; }

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(InstallTree, ProgramsAndManualGoWhereTheSystemLooksForThem) {
  ScratchDirectory root;
  const std::filesystem::path prefix = root.at("usr");
  ProgramRun install = run_program(ZANDRELL_CMAKE, root.path(), {"--install", ZANDRELL_BUILD_TREE, "--prefix", prefix.string()});
  ASSERT_EQ(install.exit_code, 0) << install.screen;
  for (const char* program : {"bin/zandrell", "bin/zandr286"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(is_executable(prefix / program));
    // The installed copy runs on its own: any argument gives the help text.
    ProgramRun help = run_program((prefix / program).string(), root.path(), {"-?"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.screen.find("no command line options"), std::string::npos) << help.screen;
  }
  EXPECT_EQ(root.read("usr/share/man/man1/zandrell.1"), contents(ZANDRELL_MANUAL_PAGES "/zandrell.1"));
}

TEST(InstallTree, ManualPagesRenderWithoutWarnings) {
  if (!is_executable("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  for (const auto& page : std::filesystem::directory_iterator(ZANDRELL_MANUAL_PAGES)) {
    if (page.path().extension() != ".1") continue;
    SCOPED_TRACE(page.path().filename().string());
    ScratchDirectory dir;
    // -ww: every warning; -z: format, print nothing. Warnings go to the
    // standard error, which the shell sends to the captured output.
    ProgramRun render = run_program("/bin/sh", dir.path(),
                                    {"-c", "/usr/bin/groff -man -Tutf8 -ww -z \"$0\" 2>&1", page.path().string()});
    EXPECT_EQ(render.exit_code, 0);
    EXPECT_EQ(render.screen, "");
  }
}

}  // namespace
}  // namespace zandrell::testing
