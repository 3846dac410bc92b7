#include "log/activity_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_platform.h"
#include "support/test_platform.h"

namespace zandrell {
namespace {

using testing::ScratchPlatform;
using testing::TestPlatform;

class ActivityLogTest : public ::testing::Test, public ScratchPlatform {
 protected:
  ActivityLogTest() {
    platform.set_now({1993, 6, 30, 22, 5, 17, 0});
    platform.set_tick(100);  // one second per clock read: shows which copy was stamped first
  }
};

TEST_F(ActivityLogTest, ReportLineWritesEachCopyInItsOrderAndEachLogLineAtOnce) {
  dir.write("ZANDRELL.LOG", "earlier run\r\n\x1A");
  ActivityLog log(platform, "06-30-93 ");

  log.report_line("No Messages in Netmail");
  EXPECT_EQ(platform.screen(), "06-30-93 22:05:17 No Messages in Netmail\n");
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), "earlier run\r\n06-30-93 22:05:18 No Messages in Netmail\r\n");

  log.report_line("  2:240/5.0    C:\\OUT\\a.zip ", ReportOrder::log_then_screen);
  EXPECT_EQ(dir.read("ZANDRELL.LOG"),
            "earlier run\r\n06-30-93 22:05:18 No Messages in Netmail\r\n"
            "06-30-93 22:05:19   2:240/5.0    C:\\OUT\\a.zip \r\n");
  EXPECT_EQ(platform.screen(),
            "06-30-93 22:05:17 No Messages in Netmail\n"
            "06-30-93 22:05:20   2:240/5.0    C:\\OUT\\a.zip \n");
}

TEST_F(ActivityLogTest, FailingLogWriteShowsWhichCopyCameFirst) {
  for (ReportOrder order : {ReportOrder::screen_then_log, ReportOrder::log_then_screen}) {
    ScratchPlatform own;
    TestPlatform& p = own.platform;
    p.set_now({1993, 6, 30, 22, 5, 17, 0});
    ActivityLog log(p, "06-30-93 ");
    p.fail_call(1, 61);  // the log write
    try {
      log.report_line("Writing Queue Entries.", order);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), 61);
      EXPECT_EQ(f.place(), Place::write_log);
    }
    EXPECT_EQ(p.screen(), order == ReportOrder::screen_then_log ? "06-30-93 22:05:17 Writing Queue Entries.\n" : "");
    EXPECT_EQ(own.dir.read("ZANDRELL.LOG"), "");
  }
}

// Whatever a caller's line holds (a file name may hold any byte but "/"
// and NUL), each copy is one line, and no byte steers the terminal.
TEST_F(ActivityLogTest, ReportLineShowsEveryControlByteAsAQuestionMark) {
  ActivityLog log(platform, "06-30-93 ");
  std::string text = "ERROR.  BAD MESSAGE NETMAIL\\";
  std::string shown = text;
  for (int b = 0; b < 0x20; ++b) text += static_cast<char>(b), shown += '?';
  text += "\x7F \x80\xFF~.MSG", shown += "? \x80\xFF~.MSG";
  log.report_line(text);
  EXPECT_EQ(platform.screen(), "06-30-93 22:05:17 " + shown + "\n");
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), "06-30-93 22:05:18 " + shown + "\r\n");
  EXPECT_EQ(printable(text), shown);
}

TEST_F(ActivityLogTest, StampIsDateStampTimeAndABlank) {
  ActivityLog log(platform, "12-31-93 ");
  platform.set_now({1994, 1, 1, 0, 0, 1, 50});
  EXPECT_EQ(log.stamp(), "12-31-93 00:00:02 ");
}

}  // namespace
}  // namespace zandrell
