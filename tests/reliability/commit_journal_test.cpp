// The commit record as a journal, at the exact points where a snapshot of
// it was not enough: a kill between a cut's two steps, a queue file found
// replaced when it was opened again, the committed mark's flush failing
// and a queue file's flush failing, each followed by what a power cut may
// leave. Every attach ends queued once, no piece of a line stands, and
// the mailer's entry stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commit/commit_record.h"
#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

const std::string old_line = "N T C:\\OLD.ZIP OLD.ZIP K\r\n";
const std::string row_a = "N T C:\\F\\A.ZIP A.ZIP K\r\n";
const std::string row_b = "N T C:\\F\\B.ZIP B.ZIP K\r\n";
const std::string row_c = "N T C:\\F\\C.ZIP C.ZIP K\r\n";
const std::string mailer_line = "N T C:\\MAILER\\M.ZIP M.ZIP K\r\n";
const char queue_005[] = "QUEUE/Q-00206O.005";
const std::string on_005 = "QUEUE\\Q-00206O.005";

// Three messages: A and C to node 5, whose queue file holds an earlier
// line, B to node 7; with `others`, more to nodes of their own between A
// and C, so that at a low open-file limit node 5's file is closed between
// its rows.
void lay_out(const ScratchDirectory& dir, int others = 0) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write(queue_005, old_line);
  dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP").to_node(240, 5).bytes());
  dir.write("NETMAIL/2.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, 7).bytes());
  for (int i = 0; i < others; ++i)
    dir.write("NETMAIL/" + std::to_string(3 + i) + ".MSG",
              StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, static_cast<std::uint16_t>(20 + i)).bytes());
  dir.write("NETMAIL/" + std::to_string(3 + others) + ".MSG",
            StoredMessageBuilder{}.with_subject("C:\\F\\C.ZIP").to_node(240, 5).bytes());
}

struct RunSeen {
  RunResult result = RunResult::work_done;
  bool crashed = false;
  std::string screen;
  std::vector<std::string> calls;
};

RunSeen run_on(const ScratchDirectory& dir, const std::function<void(TestPlatform&)>& set_up = {}) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  if (set_up) set_up(platform);
  RunSeen run;
  try {
    run.result = run_program(platform, {});
  } catch (const SimulatedCrash&) {
  }
  run.crashed = platform.crashed();
  run.screen = platform.screen();
  run.calls = platform.calls();
  return run;
}

// The number (from 1) of the first call at or after `from` that starts
// with one of `prefixes`; 0 when none.
std::size_t call_number(const std::vector<std::string>& calls, std::size_t from,
                        std::initializer_list<std::string_view> prefixes) {
  for (std::size_t k = std::max<std::size_t>(from, 1); k <= calls.size(); ++k)
    for (std::string_view prefix : prefixes)
      if (calls[k - 1].starts_with(prefix)) return k;
  return 0;
}

void append_to(const ScratchDirectory& dir, std::string_view file, std::string_view bytes) {
  std::ofstream(dir.at(file), std::ios::binary | std::ios::app) << bytes;
}

bool no_message_left(const ScratchDirectory& dir) { return dir.names("NETMAIL").empty(); }

// One rerun without faults: no error, every row once in its queue file,
// every message deleted, the record gone.
void expect_the_rerun_queues_every_row_once(const ScratchDirectory& dir) {
  RunSeen rerun = run_on(dir);
  EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
  EXPECT_EQ(rerun.screen.find("ERROR"), std::string::npos) << rerun.screen;
  EXPECT_EQ(dir.read(queue_005), old_line + row_a + row_c);
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), row_b);
  EXPECT_TRUE(no_message_left(dir));
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
}

// A cut is two steps (a truncate and a write of the bytes kept); a kill
// between them, in the failing run's take-back or in the next run's
// recovery, is redone from the record's CUT entry: no piece of a row
// stands, none is there twice, the mailer's entry stays.
TEST(CommitJournal, AKillBetweenACutsTwoStepsIsRedoneFromTheRecord) {
  for (bool in_recovery : {false, true}) {
    SCOPED_TRACE(in_recovery ? "the recovery's cut" : "the failing run's cut");
    // The mailer appends after the rows, just before the run's flush of
    // the file, which fails (the failing run) or where the run is killed.
    const auto mailer_then = [&](TestPlatform& p, const ScratchDirectory& dir) {
      p.before_call("flush_to_disk " + on_005, 1, [&] {
        append_to(dir, queue_005, mailer_line);
        if (in_recovery) p.crash_at_call(1);
        else p.fail_call(1, failure::device_io);
      });
    };
    // Where the cut of node 5's file begins, in a run that is not killed.
    std::size_t second_step = 0;
    {
      ScratchDirectory dir;
      lay_out(dir);
      std::vector<std::string> calls;
      if (in_recovery) {
        run_on(dir, [&](TestPlatform& p) { mailer_then(p, dir); });
        calls = run_on(dir).calls;
        second_step = call_number(calls, 1, {"truncate " + on_005, "write_at " + on_005}) + 1;
      } else {
        calls = run_on(dir, [&](TestPlatform& p) { mailer_then(p, dir); }).calls;
        std::size_t failed = call_number(calls, 1, {"flush_to_disk " + on_005});
        second_step = call_number(calls, failed + 1, {"truncate " + on_005, "write_at " + on_005}) + 1;
      }
      ASSERT_GT(second_step, 1u);
      ASSERT_TRUE(calls[second_step - 1].starts_with("truncate " + on_005) ||
                  calls[second_step - 1].starts_with("write_at " + on_005))
          << calls[second_step - 1];
    }
    ScratchDirectory dir;
    lay_out(dir);
    if (in_recovery) {
      run_on(dir, [&](TestPlatform& p) { mailer_then(p, dir); });
      EXPECT_TRUE(run_on(dir, [&](TestPlatform& p) { p.crash_at_call(second_step); }).crashed);
    } else {
      // Failed, then killed between the cut's steps.
      EXPECT_TRUE(run_on(dir, [&](TestPlatform& p) {
                    mailer_then(p, dir);
                    p.crash_at_call(second_step);
                  }).crashed);
    }
    ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
    RunSeen rerun = run_on(dir);
    EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
    EXPECT_EQ(rerun.screen.find("left as it is"), std::string::npos) << rerun.screen;
    EXPECT_EQ(dir.read(queue_005), old_line + mailer_line + row_a + row_c);
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), row_b);
    EXPECT_TRUE(no_message_left(dir));
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  }
}

// At the least open-file limit node 5's file is closed between its rows;
// the mailer sends it and puts a new one in its place then. The run,
// opening it again for its second row, finds another file: the record
// says so (a SEGMENT entry) before the row goes there, so that a kill
// right after the row takes it back from the new file.
TEST(CommitJournal, AQueueFileFoundReplacedWhenOpenedAgainIsInTheRecordBeforeItsRow) {
  const int others = 6;
  const std::size_t least_limit = 7;
  std::size_t opens = 0;
  {
    ScratchDirectory dir;
    lay_out(dir, others);
    RunSeen run = run_on(dir, [&](TestPlatform& p) { p.set_files_left_to_open(least_limit); });
    ASSERT_EQ(run.result, RunResult::work_done) << run.screen;
    for (const std::string& call : run.calls) opens += call == "open_for_update " + on_005;
    ASSERT_GE(opens, 2u) << "node 5's file was never closed between its rows";
  }
  ScratchDirectory dir;
  lay_out(dir, others);
  RunSeen run = run_on(dir, [&](TestPlatform& p) {
    p.set_files_left_to_open(least_limit);
    p.before_call("open_for_update " + on_005, opens, [&] {
      dir.write("QUEUE/Q-00206O.NEW", mailer_line);
      fs::rename(dir.at("QUEUE/Q-00206O.NEW"), dir.at(queue_005));
      // Killed at once after the row's write into the new file.
      p.before_call("write_at " + on_005, 1, [&] { p.crash_at_call(2); });
    });
  });
  ASSERT_TRUE(run.crashed);
  ASSERT_EQ(dir.read(queue_005), mailer_line + row_c);
  const std::string record = dir.read("ZANDRELL.TXN");
  EXPECT_NE(record.find(" SEGMENT 1 "), std::string::npos) << record;

  RunSeen rerun = run_on(dir, [&](TestPlatform& p) { p.set_files_left_to_open(least_limit); });
  EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
  EXPECT_EQ(rerun.screen.find("left as it is"), std::string::npos) << rerun.screen;
  EXPECT_EQ(dir.read(queue_005), mailer_line + row_a + row_c);
  EXPECT_TRUE(no_message_left(dir));
}

// The mailer appends its entry between the run's two rows in node 5's
// file, and the run is killed after them: the record holds where the
// second row went (a SEGMENT entry), and the recovery takes back each
// row from where it went, keeping the mailer's entry between them.
TEST(CommitJournal, AKillAfterTheMailerAppendedBetweenTheRowsTakesBackEachRow) {
  ScratchDirectory dir;
  lay_out(dir);
  RunSeen run = run_on(dir, [&](TestPlatform& p) {
    p.before_call("length " + on_005, 2, [&] { append_to(dir, queue_005, mailer_line); });
    p.before_call("flush_to_disk " + on_005, 1, [&p] { p.crash_at_call(1); });
  });
  ASSERT_TRUE(run.crashed);
  ASSERT_EQ(dir.read(queue_005), old_line + row_a + mailer_line + row_c);
  RunSeen rerun = run_on(dir);
  EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
  EXPECT_EQ(rerun.screen.find("left as it is"), std::string::npos) << rerun.screen;
  EXPECT_EQ(dir.read(queue_005), old_line + mailer_line + row_a + row_c);
  EXPECT_TRUE(no_message_left(dir));
}

// The committed mark's flush fails: the disk may hold the record committed
// or not, and the run touches nothing more. Whichever a power cut leaves
// (the record as the run left it, or as of its last flush, without the
// mark), the next run ends with each attach queued once.
TEST(CommitJournal, ACommittedMarkWhoseFlushFailedLeavesTheRecordForTheNextRun) {
  for (bool mark_on_disk : {true, false}) {
    SCOPED_TRACE(mark_on_disk ? "the mark reached the disk" : "the mark was lost");
    ScratchDirectory dir;
    lay_out(dir);
    RunSeen run = run_on(dir, [](TestPlatform& p) {
      // The record's second flush: its first is the plan's.
      p.before_call("flush_to_disk ZANDRELL.TXN", 2, [&p] { p.fail_call(1, failure::device_io); });
    });
    EXPECT_EQ(run.result, RunResult::failure) << run.screen;
    EXPECT_NE(run.screen.find("Error 57 at pgm-ctr: 156\n"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("the next run finishes it, or takes them back"), std::string::npos) << run.screen;
    // Nothing touched after the mark: the lines stand, the messages stay.
    EXPECT_EQ(dir.read(queue_005), old_line + row_a + row_c);
    EXPECT_EQ(dir.names("NETMAIL").size(), 3u);
    ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
    std::string record = dir.read("ZANDRELL.TXN");
    const std::size_t mark = record.find("#1 COMMITTED 3 *");
    ASSERT_NE(mark, std::string::npos) << record;
    if (!mark_on_disk) dir.write("ZANDRELL.TXN", record.substr(0, mark));

    expect_the_rerun_queues_every_row_once(dir);
  }
}

// A queue file's flush fails: its bytes on the disk are not known, and no
// later flush of it tells. The take-back cuts the run's lines, flushes
// every file it cut, and keeps the record, so that after a power cut that
// left the rows on the disk the next run takes them back too; a kill at
// any call of that take-back leaves the same to the next run.
TEST(CommitJournal, AFailedQueueFileFlushKeepsTheRecordUntilTheNextRun) {
  std::vector<std::string> calls;
  std::size_t failed = 0;
  {
    ScratchDirectory dir;
    lay_out(dir);
    calls = run_on(dir, [](TestPlatform& p) {
              p.before_call("flush_to_disk " + on_005, 1, [&p] { p.fail_call(1, failure::device_io); });
            }).calls;
    failed = call_number(calls, 1, {"flush_to_disk " + on_005});
    ASSERT_GT(failed, 0u);
  }
  for (std::size_t crash = failed + 1; crash <= calls.size() + 1; ++crash) {
    const bool killed = crash <= calls.size();
    SCOPED_TRACE(killed ? "killed at call " + std::to_string(crash) + " (" + calls[crash - 1] + ")" : "not killed");
    ScratchDirectory dir;
    lay_out(dir);
    RunSeen run = run_on(dir, [&](TestPlatform& p) {
      p.before_call("flush_to_disk " + on_005, 1, [&p] { p.fail_call(1, failure::device_io); });
      if (killed) p.crash_at_call(crash);
    });
    EXPECT_EQ(run.crashed, killed);
    EXPECT_EQ(dir.names("NETMAIL").size(), 3u);
    ASSERT_TRUE(dir.exists("ZANDRELL.TXN")) << "the record went before the next run could look";
    if (!killed) {
      EXPECT_EQ(run.result, RunResult::failure);
      EXPECT_EQ(dir.read(queue_005), old_line);
      // The power cut: the rows reached the disk, the cut did not.
      dir.write(queue_005, old_line + row_a + row_c);
    }
    expect_the_rerun_queues_every_row_once(dir);
  }
}

}  // namespace
}  // namespace zandrell::testing
