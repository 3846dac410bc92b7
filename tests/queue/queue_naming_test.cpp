#include "queue/queue_naming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/scratch_platform.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

TEST(SplitSubject, CutsAtEveryBlankKeepingEmptyPieces) {
  struct Case {
    const char* name;
    std::string subject;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"one file", "C:\\OUT\\NEWS.ZIP", {"C:\\OUT\\NEWS.ZIP"}},
      {"two files", "C:\\FILES\\A.ZIP C:\\FILES\\B.ZIP", {"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP"}},
      {"double blank", "A.ZIP  B.ZIP", {"A.ZIP", "", "B.ZIP"}},
      {"leading blank", " A.ZIP", {"", "A.ZIP"}},
      {"trailing blank", "A.ZIP ", {"A.ZIP", ""}},
      {"empty subject", "", {""}},
      {"only blanks", "  ", {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_subject(c.subject), c.pieces) << c.name;
}

class QueueNaming : public ::testing::Test, public ScratchPlatform {
 protected:
  ActivityLog log{platform, "12-20-26 "};

  static MessageRow row_of(std::string subject) {
    MessageRow row;
    row.attach_names = std::move(subject);
    row.dest_zone = 2;
    row.dest_net = 240;
    row.dest_node = 5;
    return row;
  }
};

TEST_F(QueueNaming, EveryRowIsNamedAndARowThatCannotBeNamedIsReported) {
  MessageTable table("netmail\\", 3);
  table.take(row_of("A.ZIP"), "1.msg");
  MessageRow far = row_of("B.ZIP");
  far.dest_net = 50000;
  table.take(far, "2.msg");
  MessageRow point = row_of("C.ZIP");
  point.dest_point = 7;
  table.take(point, "3.msg");
  ASSERT_TRUE(name_queue_files(table, log));
  EXPECT_EQ(queue_file_name(table.row(1)), "Q-00206O.005");
  EXPECT_EQ(queue_file_name(table.row(2)), std::nullopt);
  EXPECT_EQ(queue_file_name(table.row(3)), "Q-POINT.007");
  EXPECT_EQ(platform.screen(), "12-20-26 12:00:00 ERROR.  CANNOT QUEUE NETMAIL\\2.MSG\n");
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), "12-20-26 12:00:00 ERROR.  CANNOT QUEUE NETMAIL\\2.MSG\r\n");
}

TEST_F(QueueNaming, NothingTakenIsReportedAndTouchesNoQueueFile) {
  MessageTable table("NETMAIL\\", 4);
  std::size_t calls_before = platform.call_count();
  EXPECT_FALSE(name_queue_files(table, log));
  EXPECT_EQ(platform.screen(), "12-20-26 12:00:00 No Messages to Process\n");
  // The only call is the log line's append, without a look at the log's
  // length: the log ends as after a line.
  ASSERT_EQ(platform.call_count(), calls_before + 1);
  EXPECT_EQ(platform.calls().back(), "append_at_end ZANDRELL.LOG");
}

}  // namespace
}  // namespace zandrell::testing
