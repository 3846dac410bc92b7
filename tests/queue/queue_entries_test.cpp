#include "queue/queue_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "queue/queue_naming.h"
#include "support/scratch_directory.h"
#include "support/scratch_platform.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

Settings test_settings() {
  Settings settings;
  settings.queue_dir = "QUEUE\\";
  settings.attach_source_dir = "TICIN\\";
  settings.attach_target_dir = "TICOUT\\";
  return settings;
}

// Two rows, the first with a TIC file that is not there, each with the
// stored message the phase deletes at its end.
struct TwoQueuedRows : ScratchPlatform {
  ActivityLog log{platform, "12-20-26 "};
  Settings settings = test_settings();
  MessageTable table{"NETMAIL\\", 2};
  ListedFiles listed;

  TwoQueuedRows() {
    dir.make_directory("QUEUE");
    dir.make_directory("TICIN");
    dir.make_directory("TICOUT");
    add_row("C:\\F\\A.ZIP C:\\IN\\AB12CD34.TIC", 5);
    add_row("C:\\F\\B.ZIP", 7);
    if (!name_queue_files(table, log)) throw std::logic_error("rows were taken");
  }
  void add_row(std::string subject, std::uint16_t node) {
    MessageRow row;
    const std::string name = std::to_string(table.taken_count() + 1) + ".MSG";
    dir.write("NETMAIL\\" + name, "taken");
    // As the reading pass leaves it: what the file was when read.
    row.as_read = system->open_for_reading("NETMAIL\\" + name, Place::read_message)->facts(Place::read_message);
    row.attach_names = std::move(subject);
    row.dest_zone = 2;
    row.dest_net = 240;
    row.dest_node = node;
    table.take(row, name);
  }
  void write() { write_queue_entries(platform, settings, log, table, listed); }
};

const std::vector<std::string> report = {
    "Writing Queue Entries.",
    "2:240/5.0 C:\\F\\A.ZIP",
    "ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC",
    "2:240/5.0 TICOUT\\AB12CD34.TIC",
    "2:240/7.0 C:\\F\\B.ZIP",
};

TEST(WriteQueueEntries, EveryFileIsReportedBeforeAnyQueueFileIsOpened) {
  TwoQueuedRows rows;
  rows.write();
  std::string expected_screen = "12-20-26 12:00:00 " + report[0] + "\n12-20-26 12:00:00 " + report[1] +
                                "\n<BEEP>12-20-26 12:00:00 " + report[2] + "\n12-20-26 12:00:00 " + report[3] +
                                "\n12-20-26 12:00:00 " + report[4] + "\n";
  EXPECT_EQ(rows.platform.screen(), expected_screen);
  const std::vector<std::string>& calls = rows.platform.calls();
  auto last_log = std::find(calls.rbegin(), calls.rend(), "append_at_end ZANDRELL.LOG");
  auto first_queue = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.starts_with("open_for_update QUEUE") || c.starts_with("open_new_for_update_alone QUEUE");
  });
  ASSERT_NE(first_queue, calls.end());
  EXPECT_LT(calls.rend() - last_log - 1, first_queue - calls.begin());
  EXPECT_EQ(rows.dir.read("QUEUE/Q-00206O.005"),
            "N T C:\\F\\A.ZIP A.ZIP K\r\nN T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\n");
  EXPECT_EQ(rows.dir.read("QUEUE/Q-00206O.007"), "N T C:\\F\\B.ZIP B.ZIP K\r\n");
}

// A log write that fails shows which of the two a line went to first:
// progress lines go to the log first, the missing-file line to the screen.
TEST(WriteQueueEntries, ProgressLinesGoToTheLogFirstTheMissingFileLineToTheScreen) {
  for (std::size_t line = 0; line < report.size(); ++line) {
    SCOPED_TRACE(report[line]);
    bool screen_first = report[line].starts_with("ERROR.");
    std::size_t log_write = 0;
    {
      TwoQueuedRows dry;
      std::size_t before = dry.platform.call_count();
      dry.write();
      std::size_t seen = 0;
      for (std::size_t i = before; i < dry.platform.call_count(); ++i)
        if (dry.platform.calls()[i] == "append_at_end ZANDRELL.LOG" && seen++ == line) log_write = i - before + 1;
    }
    ASSERT_NE(log_write, 0u);
    TwoQueuedRows rows;
    rows.platform.fail_call(log_write, failure::disk_full);
    EXPECT_THROW(rows.write(), Failure);
    EXPECT_EQ(rows.platform.screen().find(report[line]) != std::string::npos, screen_first)
        << rows.platform.screen();
    EXPECT_EQ(rows.dir.names("QUEUE"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zandrell::testing
