// The Windows zip, made from the Windows build tree: unpacked into the
// mailer's folder, its files stand there at once, text with CR LF.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/package_files.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

const fs::path source_tree = ZANDRELL_SOURCE_TREE;

// The processor a Windows program is for: the Machine field of its PE
// header (0x8664 x86-64, 0x14c 32-bit x86).
unsigned pe_machine(const fs::path& program) {
  std::string bytes = file_bytes(program);
  auto byte = [&](std::size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u; };
  std::size_t pe = byte(0x3c) | byte(0x3d) << 8 | byte(0x3e) << 16 | static_cast<std::size_t>(byte(0x3f)) << 24;
  if (bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return byte(pe + 4) | byte(pe + 5) << 8;
}

TEST(WindowsPackage, UnpacksIntoTheMailersFolderWithItsTextInCrLf) {
  const fs::path build = ZANDRELL_WINDOWS_PACKAGE_BUILD;
  if (!fs::exists(build / "CPackConfig.cmake"))
    GTEST_SKIP() << "no Windows build in " << build << " (tools/run-tests makes it)";

  ScratchDirectory out;
  ProgramRun pack = run_program(ZANDRELL_CPACK, out.path(),
                                {"-G", "ZIP", "--config", (build / "CPackConfig.cmake").string(), "-B",
                                 out.path().string()});
  ASSERT_EQ(pack.exit_code, 0) << pack.screen;
  fs::path zip;
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path().extension() == ".zip") zip = entry.path();
  ASSERT_FALSE(zip.empty()) << pack.screen;

  out.make_directory("mailer");
  ProgramRun unpack = run_program(ZANDRELL_CMAKE, out.at("mailer"), {"-E", "tar", "xf", zip.string()});
  ASSERT_EQ(unpack.exit_code, 0) << unpack.screen;
  const fs::path mailer = out.at("mailer");

  // The programs, the sysop's README, the licence and each manual page as
  // text stand in the folder itself; the examples in a folder of their own.
  std::vector<std::string> expected = {"LICENSE.TXT", "README.TXT", "examples", "zandr286.exe", "zandrell.exe",
                                       "zrsetup.exe"};
  for (const fs::path& page : manual_pages_in(source_tree / "docs")) expected.push_back(page.stem().string() + ".txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(mailer), expected);
  EXPECT_EQ(names_in(mailer / "examples"),
            (std::vector<std::string>{"ZANDRELL.CFG", "zandrell-cfg.txt", "zandrell.bat"}));

  EXPECT_EQ(pe_machine(mailer / "zandrell.exe"), 0x8664u);
  EXPECT_EQ(pe_machine(mailer / "zrsetup.exe"), 0x8664u);
  EXPECT_EQ(pe_machine(mailer / "zandr286.exe"), 0x14cu);

  for (const auto& entry : fs::recursive_directory_iterator(mailer)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".exe") continue;
    SCOPED_TRACE(fs::relative(entry.path(), mailer).string());
    EXPECT_TRUE(lines_end_in_crlf(file_bytes(entry.path())));
  }
  EXPECT_EQ(with_lf_line_ends(file_bytes(mailer / "README.TXT")), with_lf_line_ends(file_bytes(source_tree / "README.md")));
  EXPECT_EQ(with_lf_line_ends(file_bytes(mailer / "LICENSE.TXT")), file_bytes(source_tree / "LICENSE"));
  for (const char* example : {"ZANDRELL.CFG", "zandrell-cfg.txt", "zandrell.bat"}) {
    SCOPED_TRACE(example);
    EXPECT_EQ(with_lf_line_ends(file_bytes(mailer / "examples" / example)),
              with_lf_line_ends(file_bytes(source_tree / "examples" / example)));
  }
}

}  // namespace
}  // namespace zandrell::testing
