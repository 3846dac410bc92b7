// What `cmake --install` puts where, and that the manual pages render.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/package_files.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

bool is_executable(const fs::path& file) { return ::access(file.c_str(), X_OK) == 0; }

const fs::path source_tree = ZANDRELL_SOURCE_TREE;

// A fresh install of this build tree under <scratch>/usr.
class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramRun install =
        run_program(ZANDRELL_CMAKE, root_.path(), {"--install", ZANDRELL_BUILD_TREE, "--prefix", prefix_.string()});
    ASSERT_EQ(install.exit_code, 0) << install.screen;
  }

  ScratchDirectory root_;
  const fs::path prefix_ = root_.at("usr");
  const fs::path documents_ = prefix_ / "share/doc/zandrell";
};

// gzip -n: no name and no time in the header (RFC 1952: FLG bit 3 is
// FNAME, MTIME the four bytes after it), so every build makes the same bytes.
void expect_reproducible_gzip(const fs::path& file) {
  std::string bytes = file_bytes(file);
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(bytes[3] & 0x08, 0) << "the header names the file";
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "the header holds a time";
}

TEST_F(InstallTree, ProgramsAndManualPagesGoWhereTheSystemLooksForThem) {
  std::istringstream programs(ZANDRELL_INSTALLED_PROGRAMS);
  for (std::string program; programs >> program;) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(is_executable(prefix_ / "bin" / program));
  }
  for (const char* program : {"zandrell", "zandr286"}) {
    SCOPED_TRACE(program);
    // The installed copy runs on its own: any argument gives the help text.
    ProgramRun help = run_program((prefix_ / "bin" / program).string(), root_.path(), {"-?"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.screen.find("no command line options"), std::string::npos) << help.screen;
  }
  std::vector<fs::path> pages = manual_pages_in(source_tree / "docs");
  ASSERT_FALSE(pages.empty());
  for (const fs::path& page : pages) {
    SCOPED_TRACE(page.filename().string());
    fs::path installed = prefix_ / "share/man" / ("man" + page.extension().string().substr(1)) /
                         (page.filename().string() + ".gz");
    ASSERT_TRUE(fs::exists(installed));
    expect_reproducible_gzip(installed);
    EXPECT_EQ(gunzipped(installed), file_bytes(page));
  }
  // zandr286 is zandrell built again: man zandr286 shows zandrell's page.
  fs::path zandr286_page = prefix_ / "share/man/man1/zandr286.1.gz";
  ASSERT_TRUE(fs::exists(zandr286_page));
  EXPECT_EQ(gunzipped(zandr286_page), ".so man1/zandrell.1\n");
}

TEST_F(InstallTree, CopyrightChangelogAndExamplesGoToThePackagesDocuments) {
  EXPECT_EQ(file_bytes(documents_ / "copyright"), file_bytes(source_tree / "packaging/copyright"));
  for (const char* compressed : {"changelog.gz", "README.md.gz"}) {
    SCOPED_TRACE(compressed);
    ASSERT_TRUE(fs::exists(documents_ / compressed));
    expect_reproducible_gzip(documents_ / compressed);
  }
  // The changelog's latest entry is the version the package carries.
  std::string changelog = gunzipped(documents_ / "changelog.gz");
  EXPECT_EQ(changelog, file_bytes(source_tree / "packaging/changelog"));
  EXPECT_EQ(changelog.substr(0, changelog.find(')') + 1), "zandrell (" ZANDRELL_VERSION ")");
  EXPECT_EQ(gunzipped(documents_ / "README.md.gz"), file_bytes(source_tree / "README.md"));

  // Every example as it stands in the source tree, and nothing else.
  EXPECT_EQ(names_in(documents_ / "examples"), names_in(source_tree / "examples"));
  for (const std::string& name : names_in(source_tree / "examples")) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file_bytes(documents_ / "examples" / name), file_bytes(source_tree / "examples" / name));
    EXPECT_FALSE(is_executable(documents_ / "examples" / name));
  }
}

TEST_F(InstallTree, ManualPagesRenderWithoutWarnings) {
  if (!is_executable("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  for (const fs::path& page : manual_pages_in(source_tree / "docs")) {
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
