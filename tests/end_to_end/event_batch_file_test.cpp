// The shipped batch file for the mailer's event, run by cmd under Wine
// with the Windows program: each exit code reaches its own branch, and the
// event gets the code back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/configuration_builder.h"
#include "support/package_files.h"
#include "support/reference_tree.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

enum class Tree { reference, empty_netmail, no_netmail_directory, no_configuration };

struct BatchCase {
  const char* name;
  Tree tree;
  int exit_code;
  const char* batch_line;  // what the batch file itself prints, "" for nothing
};

// The lines the batch file prints itself.
constexpr const char* failed_line = "Zandrell failed: see ZANDRELL.LOG";
constexpr const char* no_configuration_line = "Zandrell: no ZANDRELL.CFG in ";

// The folder as Windows programs under Wine name it (Wine's Z: is /).
std::string windows_path(const fs::path& posix) {
  std::string path = "Z:" + posix.string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class EventBatchFile : public ::testing::TestWithParam<BatchCase> {};

TEST_P(EventBatchFile, ActsOnEachExitCodeAndHandsItBack) {
  if (program_system() != ProgramSystem::windows) GTEST_SKIP() << "a batch file for cmd: run with the Windows programs";
  const BatchCase& c = GetParam();
  ScratchDirectory dir;
  switch (c.tree) {
    case Tree::reference: lay_out_reference_tree(dir); break;
    case Tree::empty_netmail: dir.make_directory("NETMAIL"); [[fallthrough]];
    case Tree::no_netmail_directory: dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text()); break;
    case Tree::no_configuration: break;
  }
  fs::copy_file(zandrell_program(), dir.at("zandrell.exe"));
  // The line the file says to adapt: the folder that holds ZANDRELL.CFG.
  std::string batch = file_bytes(fs::path(ZANDRELL_EXAMPLES) / "zandrell.bat");
  const std::string adapted = "cd /d C:\\DB\r\n";
  std::size_t at = batch.find(adapted);
  ASSERT_NE(at, std::string::npos);
  batch.replace(at, adapted.size(), "cd /d " + windows_path(dir.path()) + "\r\n");
  dir.write("event.bat", batch);
  // Started elsewhere, as an event may be: the batch file goes to the folder.
  dir.make_directory("ELSEWHERE");

  ProgramRun event = run_program("cmd.exe", dir.at("ELSEWHERE"), {"/c", windows_path(dir.at("event.bat"))});
  EXPECT_EQ(event.exit_code, c.exit_code) << event.screen;
  for (const char* line : {failed_line, no_configuration_line}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(event.screen.find(line) != std::string::npos, std::string(c.batch_line) == line) << event.screen;
  }
  if (c.tree == Tree::no_configuration) {
    EXPECT_NE(event.screen.find(no_configuration_line + windows_path(dir.path())), std::string::npos) << event.screen;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ExitCodes, EventBatchFile,
    ::testing::Values(BatchCase{"work_done", Tree::reference, 0, ""},
                      BatchCase{"no_netmail", Tree::empty_netmail, 2, ""},
                      BatchCase{"failed", Tree::no_netmail_directory, 3, failed_line},
                      BatchCase{"no_configuration", Tree::no_configuration, 4, no_configuration_line}),
    [](const ::testing::TestParamInfo<BatchCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace zandrell::testing
