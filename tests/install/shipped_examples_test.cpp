// The shipped examples do what their comments say: the sample
// configuration is what zrsetup writes for its settings, and the cron line
// keeps quiet unless a run failed.

#include <gtest/gtest.h>

#include <filesystem>
#include <istream>
#include <sstream>
#include <string>

#include "support/configuration_builder.h"
#include "support/package_files.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

const fs::path examples = fs::path(ZANDRELL_SOURCE_TREE) / "examples";

TEST(ShippedExamples, SampleConfigurationIsWhatZrsetupWritesForTheSettingsItsTextNames) {
  ScratchDirectory dir;
  // The command zandrell-cfg.txt gives.
  ProgramRun setup = run_program(
      zrsetup_program(), dir.path(),
      {"--first-line", "Zandrell sample: change lines 2 to 13 (see zandrell-cfg.txt)", "--netmail", "NETMAIL\\",
       "--queue", "QUEUE\\", "--source", "TICIN\\", "--target", "TICOUT\\", "--non-local", "N", "--zone", "2",
       "--address", "2:999/999", "--address", "21:999/999"});
  ASSERT_EQ(setup.exit_code, 0) << setup.screen;
  EXPECT_EQ(file_bytes(examples / "ZANDRELL.CFG"), dir.read("ZANDRELL.CFG"));
  EXPECT_NE(file_bytes(examples / "zandrell-cfg.txt").find("--address 2:999/999 --address 21:999/999"),
            std::string::npos);
}

// The command of the cron line: the file's first line that is no comment,
// after its five time fields and its user field, run in `directory`.
std::string cron_command(const fs::path& directory) {
  std::istringstream file(file_bytes(examples / "zandrell.cron"));
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    for (int field = 0; field < 6; ++field) words >> word;
    std::string command;
    std::getline(words >> std::ws, command);
    const std::string example_directory = "/srv/fido";
    std::size_t at = command.find(example_directory);
    if (at != std::string::npos) command.replace(at, example_directory.size(), directory.string());
    return command;
  }
  return "";
}

struct CronCase {
  const char* name;
  const char* netmail_dir;  // nullptr: no ZANDRELL.CFG
  bool prints;              // the run's screen goes to cron's mail
  const char* printed;
};

class CronLine : public ::testing::TestWithParam<CronCase> {};

TEST_P(CronLine, PrintsTheScreenOnlyForAFailedRunOrAMissingConfiguration) {
  const CronCase& c = GetParam();
  ScratchDirectory dir;
  dir.make_directory("NETMAIL");
  if (c.netmail_dir) {
    ConfigurationBuilder config;
    config.netmail_dir = c.netmail_dir;
    dir.write("ZANDRELL.CFG", config.text());
  }
  std::string command = cron_command(dir.path());
  ASSERT_NE(command.find(dir.path().string()), std::string::npos) << command;
  const std::string path = "PATH=" + fs::path(zandrell_program()).parent_path().string() + ":/usr/bin:/bin";
  ProgramRun cron = run_program("/bin/sh", dir.path(), {"-c", command}, {path});
  EXPECT_EQ(cron.exit_code, 0);
  if (c.prints) {
    EXPECT_NE(cron.screen.find(c.printed), std::string::npos) << cron.screen;
  } else {
    EXPECT_EQ(cron.screen, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    ExitCodes, CronLine,
    ::testing::Values(CronCase{"no_netmail", "NETMAIL\\", false, ""},
                      CronCase{"netmail_directory_missing", "MISSING\\", true, "Error "},
                      CronCase{"no_configuration", nullptr, true, "ZANDRELL.CFG was not found"}),
    [](const ::testing::TestParamInfo<CronCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace zandrell::testing
