// Attached TIC files, run by the real program: copied into the target
// directory with their date and time, and queued under the copy's path.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

class TicCopyRun : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  const fs::file_time_type source_time =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 90));
  const std::string tic_bytes = "Area FILES\r\nFile AB12CD34.ZIP\r\n" + std::string(70000, 'x') + "\x1A";

  TicCopyRun() { setup(ConfigurationBuilder{}); }
  void setup(const ConfigurationBuilder& config) {
    dir.write("ZANDRELL.CFG", config.text());
    dir.make_directory("QUEUE");
    dir.make_directory("TICOUT");
  }
  void subject(std::string_view text) const {
    dir.write("NETMAIL/00000001.MSG", StoredMessageBuilder{}.with_subject(text).to_node(240, 5).bytes());
  }
  void source(std::string_view relative) const {
    dir.write(relative, tic_bytes);
    fs::last_write_time(dir.at(relative), source_time);
  }
  ProgramRun run() const { return run_program(zandrell_program(), dir.path()); }
  static std::string lines(const ProgramRun& r) { return without_stamps(after_banner(r.screen)); }
};

TEST_F(TicCopyRun, CopyCarriesTheSourceBytesAndTimeAndTheEntryNamesIt) {
  subject("C:\\FILES\\IN\\AB12CD34.TIC C:\\F\\TIC.ZIP");  // "TIC" only at the end counts
  source("TICIN/AB12CD34.TIC");
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("TICOUT/AB12CD34.TIC"), tic_bytes);
  EXPECT_EQ(fs::last_write_time(dir.at("TICOUT/AB12CD34.TIC")), source_time);
  EXPECT_EQ(dir.read("TICIN/AB12CD34.TIC"), tic_bytes);
  EXPECT_EQ(fs::last_write_time(dir.at("TICIN/AB12CD34.TIC")), source_time);
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{"AB12CD34.TIC"});
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"),
            "N T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\nN T C:\\F\\TIC.ZIP TIC.ZIP K\r\n");
  EXPECT_EQ(lines(r),
            "Reading Netmail Messages\nWriting Queue Entries.\n"
            "2:240/5.0 TICOUT\\AB12CD34.TIC\n2:240/5.0 C:\\F\\TIC.ZIP\n");
}

TEST_F(TicCopyRun, MissingSourceIsReportedAndItsEntryStillWritten) {
  subject("C:\\FILES\\IN\\AB12CD34.TIC");
  dir.make_directory("TICIN");
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(lines(r),
            "Reading Netmail Messages\nWriting Queue Entries.\nERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC\n"
            "2:240/5.0 TICOUT\\AB12CD34.TIC\n");
  EXPECT_NE(dir.read("ZANDRELL.LOG").find(" ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC\r\n"), std::string::npos);
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\n");
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{});
  EXPECT_FALSE(dir.exists("NETMAIL/00000001.MSG"));
}

TEST_F(TicCopyRun, SourceStoredInLowerCaseIsFound) {
  subject("C:\\FILES\\IN\\AB12CD34.TIC");
  source("ticin/ab12cd34.tic");
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{"AB12CD34.TIC"});
  EXPECT_EQ(dir.read("TICOUT/AB12CD34.TIC"), tic_bytes);
  EXPECT_EQ(fs::last_write_time(dir.at("TICOUT/AB12CD34.TIC")), source_time);
  EXPECT_EQ(lines(r).find("CANNOT LOCATE"), std::string::npos) << r.screen;
}

TEST_F(TicCopyRun, LongerOldTargetIsReplacedWhole) {
  subject("C:\\FILES\\IN\\AB12CD34.TIC");
  source("TICIN/AB12CD34.TIC");
  dir.write("TICOUT/AB12CD34.TIC", std::string(100000, 'o'));
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(dir.read("TICOUT/AB12CD34.TIC"), tic_bytes);
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{"AB12CD34.TIC"});
}

TEST_F(TicCopyRun, NameThatIsNotPlainIsNotFoundAndReachesNothingOutside) {
  // The source directory is IN\DEEP\: "..\X.TIC" would reach IN\X.TIC and
  // "*.TIC" would match AB.TIC; the 12 characters of D:\NET\IN\AB.TIC are
  // ET\IN\AB.TIC, which is not there.
  ConfigurationBuilder config;
  config.attach_source_dir = "IN\\DEEP\\";
  setup(config);
  subject("..\\X.TIC *.TIC D:\\NET\\IN\\AB.TIC");
  source("IN/X.TIC");
  source("IN/DEEP/AB.TIC");
  ProgramRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(lines(r),
            "Reading Netmail Messages\nWriting Queue Entries.\n"
            "ERROR.  CANNOT LOCATE IN\\DEEP\\..\\X.TIC\n2:240/5.0 TICOUT\\..\\X.TIC\n"
            "ERROR.  CANNOT LOCATE IN\\DEEP\\*.TIC\n2:240/5.0 TICOUT\\*.TIC\n"
            "ERROR.  CANNOT LOCATE IN\\DEEP\\ET\\IN\\AB.TIC\n2:240/5.0 TICOUT\\ET\\IN\\AB.TIC\n");
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"),
            "N T TICOUT\\..\\X.TIC X.TIC K\r\nN T TICOUT\\*.TIC *.TIC K\r\nN T TICOUT\\ET\\IN\\AB.TIC AB.TIC K\r\n");
  EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{});
  EXPECT_FALSE(dir.exists("X.TIC"));
  EXPECT_EQ(dir.read("IN/X.TIC"), tic_bytes);
}

}  // namespace
}  // namespace zandrell::testing
