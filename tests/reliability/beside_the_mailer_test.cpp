// The mailer works on the queue files while a run works: it appends its
// own entries, truncates a file it has sent, removes it or puts another in
// its place; a DOS tool appends a line after the mailer's 0x1A mark. The
// run is held at a chosen call while that happens (TestPlatform's
// before_call) and then goes on: every byte the other program wrote is
// kept, no line is torn, and every attach is queued exactly once, in the
// file at its queue file's path.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

const char row_a[] = "N T C:\\F\\A.ZIP A.ZIP K\r\n";
const char row_b[] = "N T C:\\F\\B.ZIP B.ZIP K\r\n";
const char row_c[] = "N T C:\\F\\C.ZIP C.ZIP K\r\n";
const char mailer_line[] = "N T C:\\MAILER\\M.ZIP M.ZIP K\r\n";
const char queue_005[] = "QUEUE/Q-00206O.005";
const char queue_007[] = "QUEUE/Q-00206O.007";
// The calls on node 5's queue file, as the test platform names them.
const std::string on_005 = "QUEUE\\Q-00206O.005";

// Three messages: A and C to node 5, B to node 7.
void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP").to_node(240, 5).bytes());
  dir.write("NETMAIL/2.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, 7).bytes());
  dir.write("NETMAIL/3.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\C.ZIP").to_node(240, 5).bytes());
}

void append_to(const ScratchDirectory& dir, std::string_view file, std::string_view bytes) {
  std::ofstream(dir.at(file), std::ios::binary | std::ios::app) << bytes;
}

struct RunSeen {
  RunResult result = RunResult::work_done;
  std::string screen;
};

RunSeen run_on(const ScratchDirectory& dir, const std::function<void(TestPlatform&)>& set_up) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  set_up(platform);
  RunSeen run;
  try {
    run.result = run_program(platform, {});
  } catch (const SimulatedCrash&) {
  }
  run.screen = platform.screen();
  return run;
}

bool messages_kept(const ScratchDirectory& dir) {
  return dir.exists("NETMAIL/1.MSG") && dir.exists("NETMAIL/2.MSG") && dir.exists("NETMAIL/3.MSG");
}
bool messages_deleted(const ScratchDirectory& dir) {
  return !dir.exists("NETMAIL/1.MSG") && !dir.exists("NETMAIL/2.MSG") && !dir.exists("NETMAIL/3.MSG");
}

TEST(BesideTheMailer, EachRowGoesAtTheEndTheFileHasWhenTheRowIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDirectory&)> mailer;
    std::string expected_005;
  };
  const Case cases[] = {
      {"an entry appended between two rows is kept, the next row after it",
       [](const ScratchDirectory& dir) { append_to(dir, queue_005, mailer_line); },
       std::string(row_a) + mailer_line + row_c},
      // The mailer sent the rows before and emptied the file: they come
      // again, each once, before any message is deleted.
      {"a file truncated in place gets the row at its new end, no hole, and the lost row again",
       [](const ScratchDirectory& dir) { fs::resize_file(dir.at(queue_005), 0); }, std::string(row_a) + row_c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    // Just before the run looks at the file for its second row there.
    RunSeen run = run_on(dir, [&](TestPlatform& p) { p.before_call("length " + on_005, 2, [&] { c.mailer(dir); }); });
    EXPECT_EQ(run.result, RunResult::work_done) << run.screen;
    EXPECT_EQ(dir.read(queue_005), c.expected_005);
    EXPECT_EQ(dir.read(queue_007), row_b);
    EXPECT_TRUE(messages_deleted(dir));
  }
}

// A failed flush takes every line of the run back; the mailer's entry,
// appended after the run's rows or between them, stays. The rerun queues
// each attach once.
TEST(BesideTheMailer, TakeBackKeepsWhatTheMailerAppended) {
  const std::string old = "N T C:\\OLD.ZIP OLD.ZIP K\r\n";
  const auto appended = [](const ScratchDirectory& dir) { append_to(dir, queue_005, mailer_line); };
  struct Case {
    const char* name;
    std::string call;  // the mailer acts just before the run's first such call on node 5's file
    std::size_t nth;
    std::function<void(const ScratchDirectory&)> mailer;
    std::string kept;  // node 5's file once the run's lines are taken back
  };
  const Case cases[] = {
      {"after the rows", "flush_to_disk " + on_005, 1, appended, old + mailer_line},
      {"between the rows", "length " + on_005, 2, appended, old + mailer_line},
      // Sent and emptied between the rows: the row written at the new end
      // is the run's, and goes.
      {"truncated in place between the rows", "length " + on_005, 2,
       [](const ScratchDirectory& dir) { fs::resize_file(dir.at(queue_005), 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    dir.write(queue_005, old);
    RunSeen run = run_on(dir, [&](TestPlatform& p) {
      p.before_call(c.call, c.nth, [&] { c.mailer(dir); });
      p.before_call("flush_to_disk " + on_005, 1, [&] { p.fail_call(1, failure::disk_full); });
    });
    EXPECT_EQ(run.result, RunResult::failure) << run.screen;
    EXPECT_EQ(dir.read(queue_005), c.kept);
    EXPECT_EQ(dir.read(queue_007), "");
    EXPECT_TRUE(messages_kept(dir));
    EXPECT_EQ(run.screen.find("left as it is"), std::string::npos) << run.screen;
    EXPECT_EQ(run_on(dir, [](TestPlatform&) {}).result, RunResult::work_done);
    EXPECT_EQ(dir.read(queue_005), c.kept + row_a + row_c);
  }
}

// The mailer's append the DOS way: at the first 0x1A of the file's last
// 256 bytes, over the marks, or at the end.
void mailer_appends(const ScratchDirectory& dir, std::string_view file, std::string_view line) {
  std::string bytes = dir.read(file);
  std::size_t from = bytes.size() - std::min<std::size_t>(bytes.size(), 256);
  std::size_t at = std::min(bytes.find('\x1A', from), bytes.size());
  bytes.replace(at, std::min(line.size(), bytes.size() - at), line);
  dir.write(file, bytes);
}

// Killed once its rows are written, before the commit, after the mailer
// appended where a fresh open of its own writes: the next run's recovery
// takes back the rows only, and queues each attach once.
TEST(BesideTheMailer, RecoveryKeepsWhatTheMailerAppendedAfterTheRows) {
  const std::string old = "N T C:\\OLD.ZIP OLD.ZIP K\r\n";
  struct Case {
    const char* name;
    std::string before;  // node 5's file before the run; none when empty
  };
  const Case cases[] = {
      {"a new file", ""},
      {"a file ending in 100 marks: the mailer writes over those the rows left", old + std::string(100, '\x1A')},
      {"a file ending in 30 marks", old + std::string(30, '\x1A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    if (!c.before.empty()) dir.write(queue_005, c.before);
    RunSeen run = run_on(dir, [&](TestPlatform& p) {
      p.before_call("flush_to_disk " + on_005, 1, [&] {
        mailer_appends(dir, queue_005, mailer_line);
        p.crash_at_call(1);
      });
    });
    ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
    RunSeen rerun = run_on(dir, [](TestPlatform&) {});
    EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
    EXPECT_EQ(rerun.screen.find("left as it is"), std::string::npos) << rerun.screen;
    const std::string left = dir.read(queue_005);
    const std::size_t mark = std::min(left.find('\x1A'), left.size());
    EXPECT_EQ(left.substr(0, mark), (c.before.empty() ? "" : old) + mailer_line + row_a + row_c);
    EXPECT_EQ(left.find_first_not_of('\x1A', mark), std::string::npos) << "a line after the mark: " << left;
    EXPECT_EQ(dir.read(queue_007), row_b);
    EXPECT_TRUE(messages_deleted(dir));
  }
}

// The mailer sends node 5's file and removes it, puts a new one in its
// place or truncates it in place, while the run flushes or just before
// the run's look at it before the deletes: the lines go again into the
// file now at the path, before any message is deleted.
TEST(BesideTheMailer, AQueueFileRemovedReplacedOrTruncatedWhileTheRunFlushesGetsItsLinesAgain) {
  struct Case {
    const char* name;
    std::string call;  // the mailer acts just before the run's first such call
    std::function<void(const ScratchDirectory&)> mailer;
    std::string expected_005;
  };
  const auto truncated = [](const ScratchDirectory& dir) { fs::resize_file(dir.at(queue_005), 0); };
  const auto truncated_to_a_piece = [](const ScratchDirectory& dir) { fs::resize_file(dir.at(queue_005), 9); };
  const Case cases[] = {
      {"removed", "flush_to_disk " + on_005, [](const ScratchDirectory& dir) { fs::remove(dir.at(queue_005)); },
       std::string(row_a) + row_c},
      {"replaced", "flush_to_disk " + on_005,
       [](const ScratchDirectory& dir) {
         dir.write("QUEUE/Q-00206O.NEW", mailer_line);
         fs::rename(dir.at("QUEUE/Q-00206O.NEW"), dir.at(queue_005));
       },
       std::string(mailer_line) + row_a + row_c},
      {"truncated in place between the write and the flush", "flush_to_disk " + on_005, truncated,
       std::string(row_a) + row_c},
      {"truncated in place before the look before the deletes", "file_at " + on_005, truncated,
       std::string(row_a) + row_c},
      {"truncated within a row: the piece goes", "file_at " + on_005, truncated_to_a_piece,
       std::string(row_a) + row_c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    RunSeen run = run_on(dir, [&](TestPlatform& p) { p.before_call(c.call, 1, [&] { c.mailer(dir); }); });
    EXPECT_EQ(run.result, RunResult::work_done) << run.screen;
    EXPECT_EQ(dir.read(queue_005), c.expected_005);
    EXPECT_EQ(dir.read(queue_007), row_b);
    EXPECT_TRUE(messages_deleted(dir));
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  }
}

// More destinations than the run keeps open at the least open-file limit:
// node 5's file is closed while the run writes the others', and the
// mailer replaces it or truncates it in place then. Its first row, which
// went with the old bytes, comes again; its second, written into the file
// after the reopen, stands there once.
TEST(BesideTheMailer, AQueueFileReplacedOrTruncatedWhileTheRunHadItClosedGetsEachRowOnce) {
  auto lay_out_many = [](const ScratchDirectory& dir) {
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    dir.make_directory("QUEUE");
    dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\A.ZIP").to_node(240, 5).bytes());
    for (std::uint16_t i = 2; i <= 8; ++i)
      dir.write("NETMAIL/" + std::to_string(i) + ".MSG",
                StoredMessageBuilder{}.with_subject("C:\\F\\B.ZIP").to_node(240, static_cast<std::uint16_t>(10 + i)).bytes());
    dir.write("NETMAIL/9.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\C.ZIP").to_node(240, 5).bytes());
  };
  const std::size_t least_limit = 7;
  // The opens again of node 5's file (its first open made it) in a run the
  // mailer leaves alone: the last is the reopen for its second row.
  std::size_t opens = 0;
  {
    ScratchDirectory dir;
    lay_out_many(dir);
    auto real = make_system_platform({}, dir.path().string());
    TestPlatform platform(*real);
    platform.set_files_left_to_open(least_limit);
    ASSERT_EQ(run_program(platform, {}), RunResult::work_done) << platform.screen();
    for (const std::string& call : platform.calls()) opens += call == "open_for_update " + on_005;
    ASSERT_EQ(dir.read(queue_005), std::string(row_a) + row_c);
  }
  ASSERT_GE(opens, 2u) << "node 5's file was never closed between its rows";

  struct Case {
    const char* name;
    std::function<void(const ScratchDirectory&)> mailer;
    std::string expected_005;
  };
  const Case cases[] = {
      {"replaced",
       [](const ScratchDirectory& dir) {
         dir.write("QUEUE/Q-00206O.NEW", mailer_line);
         fs::rename(dir.at("QUEUE/Q-00206O.NEW"), dir.at(queue_005));
       },
       std::string(mailer_line) + row_a + row_c},
      {"truncated in place", [](const ScratchDirectory& dir) { fs::resize_file(dir.at(queue_005), 0); },
       std::string(row_a) + row_c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out_many(dir);
    RunSeen run = run_on(dir, [&](TestPlatform& p) {
      p.set_files_left_to_open(least_limit);
      p.before_call("open_for_update " + on_005, opens, [&] { c.mailer(dir); });
    });
    EXPECT_EQ(run.result, RunResult::work_done) << run.screen;
    EXPECT_EQ(dir.read(queue_005), c.expected_005);
    EXPECT_FALSE(dir.exists("NETMAIL/1.MSG"));
    EXPECT_FALSE(dir.exists("NETMAIL/9.MSG"));
  }
}

// Killed after the lines went again into the new file: the recovery takes
// them back from that file, as the record written anew says.
TEST(BesideTheMailer, AKillAfterTheLinesWentAgainIsTakenBackFromTheNewFile) {
  ScratchDirectory dir;
  lay_out(dir);
  RunSeen run = run_on(dir, [&](TestPlatform& p) {
    p.before_call("flush_to_disk " + on_005, 1, [&] { fs::remove(dir.at(queue_005)); });
    p.before_call("flush_to_disk " + on_005, 2, [&] { p.crash_at_call(1); });
  });
  ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
  RunSeen rerun = run_on(dir, [](TestPlatform&) {});
  EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
  EXPECT_EQ(dir.read(queue_005), std::string(row_a) + row_c);
  EXPECT_EQ(dir.read(queue_007), row_b);
  EXPECT_TRUE(messages_deleted(dir));
}

// `ECHO ... >> Q-file` after the mailer's mark: every line, old and new,
// stands before the first 0x1A that remains, none torn; a failed run puts
// the file's bytes back exactly.
TEST(BesideTheMailer, ALineADosToolAppendedAfterTheMarkIsKeptWhole) {
  const std::string old = "N T C:\\OLD.ZIP OLD.ZIP K\r\n";
  struct Case {
    const char* name;
    std::string after_mark;
    std::string kept;
  };
  const Case cases[] = {
      {"a short line", "N T C:\\DOS\\D.ZIP D.ZIP K\r\n", "N T C:\\DOS\\D.ZIP D.ZIP K\r\n"},
      {"a line without its CR LF", "N T C:\\DOS\\D.ZIP D.ZIP K", "N T C:\\DOS\\D.ZIP D.ZIP K\r\n"},
      {"the mark 254 bytes before the end", "N T C:\\" + std::string(230, 'D') + ".ZIP D.ZIP K\r\n",
       "N T C:\\" + std::string(230, 'D') + ".ZIP D.ZIP K\r\n"},
      // The first row does not reach the end of the line after the marks:
      // what it leaves is marked again, and the record knows it.
      {"a line after 40 marks", std::string(39, '\x1A') + "N T C:\\DOS\\D.ZIP D.ZIP K\r\n",
       "N T C:\\DOS\\D.ZIP D.ZIP K\r\n"},
      {"a line after 100 marks", std::string(99, '\x1A') + "N T C:\\DOS\\D.ZIP D.ZIP K\r\n",
       "N T C:\\DOS\\D.ZIP D.ZIP K\r\n"},
  };
  // The file as a DOS reader sees it: up to its first 0x1A, and nothing but
  // marks after.
  const auto lines_of = [](const std::string& bytes) {
    const std::size_t mark = std::min(bytes.find('\x1A'), bytes.size());
    EXPECT_EQ(bytes.find_first_not_of('\x1A', mark), std::string::npos) << "a line after the mark: " << bytes;
    return bytes.substr(0, mark);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = old + "\x1A" + c.after_mark;
    {
      ScratchDirectory dir;
      lay_out(dir);
      dir.write(queue_005, before);
      RunSeen run = run_on(dir, [](TestPlatform&) {});
      EXPECT_EQ(run.result, RunResult::work_done) << run.screen;
      EXPECT_EQ(lines_of(dir.read(queue_005)), old + c.kept + row_a + row_c);
    }
    {
      // Killed after the rows, before the commit: the rerun takes them
      // back as the record says and writes each once.
      ScratchDirectory dir;
      lay_out(dir);
      dir.write(queue_005, before);
      RunSeen run = run_on(dir, [&](TestPlatform& p) { p.before_call("flush_to_disk " + on_005, 1, [&] { p.crash_at_call(1); }); });
      ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
      RunSeen rerun = run_on(dir, [](TestPlatform&) {});
      EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
      EXPECT_EQ(rerun.screen.find("left as it is"), std::string::npos) << rerun.screen;
      EXPECT_EQ(lines_of(dir.read(queue_005)), old + c.kept + row_a + row_c);
    }
    {
      ScratchDirectory dir;
      lay_out(dir);
      dir.write(queue_005, before);
      RunSeen run = run_on(dir, [&](TestPlatform& p) {
        p.before_call("flush_to_disk " + on_005, 1, [&] { p.fail_call(1, failure::disk_full); });
      });
      EXPECT_EQ(run.result, RunResult::failure) << run.screen;
      EXPECT_EQ(dir.read(queue_005), before);
      EXPECT_TRUE(messages_kept(dir));
    }
    {
      // The take-back's truncate fails too, after its rewrite of the
      // bytes after the mark: the rerun still leaves every line whole and
      // once, before the first 0x1A.
      ScratchDirectory dir;
      lay_out(dir);
      dir.write(queue_005, before);
      RunSeen run = run_on(dir, [&](TestPlatform& p) {
        p.before_call("flush_to_disk " + on_005, 1, [&] { p.fail_call(1, failure::disk_full); });
        p.before_call("truncate " + on_005, 1, [&] { p.also_fail_call(1, failure::device_io); });
      });
      EXPECT_EQ(run.result, RunResult::failure) << run.screen;
      ASSERT_TRUE(dir.exists("ZANDRELL.TXN")) << "the take-back did not fail: the record would be gone";
      const std::string left = dir.read(queue_005);
      const std::size_t mark = std::min(left.find('\x1A'), left.size());
      EXPECT_EQ(left.find_first_not_of('\x1A', mark), std::string::npos) << "a line after the mark: " << left;
      RunSeen rerun = run_on(dir, [](TestPlatform&) {});
      EXPECT_EQ(rerun.result, RunResult::work_done) << rerun.screen;
      EXPECT_EQ(lines_of(dir.read(queue_005)), old + c.kept + row_a + row_c);
    }
  }
}

}  // namespace
}  // namespace zandrell::testing
