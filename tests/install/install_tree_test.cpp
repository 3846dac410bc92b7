// What `cmake --install` puts where, and that the manual pages render.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

bool is_executable(const fs::path& file) { return ::access(file.c_str(), X_OK) == 0; }

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<fs::path> manual_pages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(ZANDRELL_MANUAL_PAGES))
    if (entry.path().extension() == ".1") pages.push_back(entry.path());
  return pages;
}

TEST(InstallTree, ProgramsAndManualPagesGoWhereTheSystemLooksForThem) {
  ScratchDirectory root;
  const fs::path prefix = root.at("usr");
  ProgramRun install = run_program(ZANDRELL_CMAKE, root.path(), {"--install", ZANDRELL_BUILD_TREE, "--prefix", prefix.string()});
  ASSERT_EQ(install.exit_code, 0) << install.screen;
  std::istringstream programs(ZANDRELL_INSTALLED_PROGRAMS);
  for (std::string program; programs >> program;) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(is_executable(prefix / "bin" / program));
  }
  for (const char* program : {"zandrell", "zandr286"}) {
    SCOPED_TRACE(program);
    // The installed copy runs on its own: any argument gives the help text.
    ProgramRun help = run_program((prefix / "bin" / program).string(), root.path(), {"-?"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.screen.find("no command line options"), std::string::npos) << help.screen;
  }
  ASSERT_FALSE(manual_pages().empty());
  for (const fs::path& page : manual_pages()) {
    SCOPED_TRACE(page.filename().string());
    fs::path installed = prefix / "share/man/man1" / page.filename();
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_EQ(contents(installed), contents(page));
  }
}

TEST(InstallTree, ManualPagesRenderWithoutWarnings) {
  if (!is_executable("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  for (const fs::path& page : manual_pages()) {
    SCOPED_TRACE(page.filename().string());
    ScratchDirectory dir;
    // -ww: every warning; -z: format, print nothing. Warnings go to the
    // standard error, which the shell sends to the captured output.
    ProgramRun render =
        run_program("/bin/sh", dir.path(), {"-c", "/usr/bin/groff -man -Tutf8 -ww -z \"$0\" 2>&1", page.string()});
    EXPECT_EQ(render.exit_code, 0);
    EXPECT_EQ(render.screen, "");
  }
}

}  // namespace
}  // namespace zandrell::testing
