// A taken message is deleted only once everything it became is on stable
// storage, so no run, however it ends, loses an attach. The fault sweep
// beside this file stops a run at every call and reruns it; these cases
// check what it does not: the order of the flushes and the deletes, the
// report of a refused delete, and that a run ended by a failure has
// deleted exactly the messages it queued.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_platform.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

struct Message {
  const char* file;
  std::uint16_t node;
  std::uint16_t attributes;
  const char* subject;
  std::vector<std::string> entries;  // the lines it becomes
  const char* queue_file;
};

const std::vector<Message>& messages() {
  static const std::vector<Message> all = {
      {"00000001.MSG", 5, local_attach, "C:\\FILES\\AB12CD34.TIC C:\\FILES\\A.ZIP",
       {"N T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\n", "N T C:\\FILES\\A.ZIP A.ZIP K\r\n"}, "QUEUE/Q-00206O.005"},
      {"00000002.MSG", 5, local_attach | crash_bit, "C:\\FILES\\B.ZIP", {"C T C:\\FILES\\B.ZIP B.ZIP K\r\n"},
       "QUEUE/Q-00206O.005"},
      {"00000003.MSG", 7, local_attach, "C:\\FILES\\C.ZIP", {"N T C:\\FILES\\C.ZIP C.ZIP K\r\n"},
       "QUEUE/Q-00206O.007"},
  };
  return all;
}

const std::string tic_bytes(40000, 'T');

void build_world(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  for (const Message& m : messages())
    dir.write(std::string("NETMAIL/") + m.file,
              StoredMessageBuilder{}.with_subject(m.subject).to_node(240, m.node).with_attributes(m.attributes).bytes());
  dir.make_directory("QUEUE");
  dir.write("TICIN/AB12CD34.TIC", tic_bytes);
  dir.make_directory("TICOUT");
}

std::size_t occurrences(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

struct World : ScratchPlatform {
  World() { build_world(dir); }
  RunResult run() { return run_program(platform, {}); }
};

std::size_t first_call(const std::vector<std::string>& calls, std::string_view prefix) {
  auto it = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); });
  return static_cast<std::size_t>(it - calls.begin());
}

TEST(NoAttachLost, EveryQueueFileAndCopyIsFlushedOnceBeforeTheFirstMessageIsDeleted) {
  World run;
  ASSERT_EQ(run.run(), RunResult::work_done) << run.platform.screen();
  const std::vector<std::string>& calls = run.platform.calls();
  std::size_t first_delete = first_call(calls, "remove_file_as_read NETMAIL\\");
  ASSERT_LT(first_delete, calls.size());

  std::map<std::string, int> flushes;
  std::map<std::string, std::size_t> last_write;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string& call = calls[i];
    // The netmail directory is flushed after the deletes, to keep them.
    if (call == "flush_directory NETMAIL\\") {
      EXPECT_GT(i, first_call(calls, "remove_file_as_read NETMAIL\\00000003.MSG")) << call;
      continue;
    }
    if (call.starts_with("flush_to_disk ") || call.starts_with("flush_directory ")) {
      ++flushes[call];
      EXPECT_LT(i, first_delete) << call;
    }
    if (call.starts_with("write_at QUEUE\\")) last_write[call.substr(9)] = i;
    if (call.starts_with("flush_to_disk QUEUE\\")) {
      EXPECT_GT(i, last_write[call.substr(14)]) << call << " comes after its last line";
    }
  }
  EXPECT_EQ(flushes["flush_to_disk QUEUE\\Q-00206O.005"], 1) << "once per run, not per row or line";
  EXPECT_EQ(flushes["flush_to_disk QUEUE\\Q-00206O.007"], 1);
  EXPECT_EQ(flushes["flush_directory QUEUE\\"], 1);
  EXPECT_EQ(flushes["flush_directory TICOUT\\"], 1);
  EXPECT_TRUE(std::any_of(flushes.begin(), flushes.end(),
                          [](const auto& f) { return f.first.starts_with("flush_to_disk TICOUT\\"); }))
      << "the copy is flushed";
  for (const Message& m : messages()) EXPECT_FALSE(run.dir.exists(std::string("NETMAIL/") + m.file)) << m.file;

  // The commit record: made under its name, written, and flushed with its
  // directory before the first queue byte; marked committed once every queue file,
  // copy and directory is flushed, the mark flushed before the first
  // delete; removed once the deletes are kept.
  auto at = [&](std::string_view call) {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  };
  auto after = [&](std::size_t from, std::string_view call) {
    return static_cast<std::size_t>(std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call) -
                                    calls.begin());
  };
  const std::size_t made = at("create_exclusive ZANDRELL.TXN");
  const std::size_t plan = at("write_at ZANDRELL.TXN");
  EXPECT_LT(made, plan);
  EXPECT_LT(plan, at("flush_directory "));
  EXPECT_LT(plan, at("flush_to_disk ZANDRELL.TXN"));
  EXPECT_LT(at("flush_directory "), first_call(calls, "write_at QUEUE\\"));
  EXPECT_LT(at("flush_to_disk ZANDRELL.TXN"), first_call(calls, "write_at QUEUE\\"));
  for (const std::string& call : calls) {
    if (call.find("ZANDRELL.TX$") != std::string::npos) {
      EXPECT_EQ(call, "remove_file ZANDRELL.TX$") << "the plan is made under the record's name";
    }
  }
  const std::size_t mark = after(plan + 1, "write_at ZANDRELL.TXN");
  for (const char* flushed : {"flush_to_disk QUEUE\\Q-00206O.005", "flush_to_disk QUEUE\\Q-00206O.007",
                              "flush_to_disk TICOUT\\AB12CD34.TIC.ZR$", "flush_directory QUEUE\\",
                              "flush_directory TICOUT\\"})
    EXPECT_LT(at(flushed), mark) << flushed << " before the committed mark";
  EXPECT_LT(mark, after(mark, "flush_to_disk ZANDRELL.TXN"));
  EXPECT_LT(after(mark, "flush_to_disk ZANDRELL.TXN"), first_delete);
  EXPECT_LT(at("flush_directory NETMAIL\\"), at("remove_file ZANDRELL.TXN"));
  EXPECT_LT(at("remove_file ZANDRELL.TXN"), calls.size());
}

// A delete refused after the entries are safe: the message is marked sent
// where it lies, so that no later run queues it again; only when that is
// refused too does it stay as it was, to come back.
TEST(NoAttachLost, RefusedDeleteMarksTheMessageSentReportsItAndTheRunGoesOn) {
  for (bool mark_refused : {false, true}) {
    SCOPED_TRACE(mark_refused ? "the mark refused too" : "marked sent");
    std::size_t delete_call = 0;
    std::string message_1;
    {
      World dry;
      message_1 = dry.dir.read("NETMAIL/00000001.MSG");
      ASSERT_EQ(dry.run(), RunResult::work_done);
      delete_call = first_call(dry.platform.calls(), "remove_file_as_read NETMAIL\\") + 1;
    }
    World run;
    const std::string path = run.dir.at("NETMAIL/00000001.MSG").string();
    // An immutable file is read and taken, but refuses its delete and any
    // write; otherwise the test platform refuses the delete alone.
    if (mark_refused && std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0) {
      std::cout << "[ SKIPPED  ] the mark refused too: chattr +i is not possible here\n";
      continue;
    }
    if (!mark_refused) run.platform.fail_call(delete_call, failure::access_refused);
    RunResult result = run.run();
    if (mark_refused) (void)std::system(("chattr -i '" + path + "'").c_str());
    EXPECT_EQ(result, RunResult::work_done);
    // The line says whether the message will come back.
    const std::string line =
        " ERROR.  CANNOT DELETE NETMAIL\\00000001.MSG" + std::string(mark_refused ? ", not marked: it comes back" : ", marked sent");
    EXPECT_NE(run.platform.screen().find(line + "\n"), std::string::npos) << run.platform.screen();
    EXPECT_NE(run.dir.read("ZANDRELL.LOG").find(line + "\r\n"), std::string::npos);
    std::string marked = message_1;
    marked[186] = static_cast<char>(marked[186] | sent_bit);
    EXPECT_EQ(run.dir.read("NETMAIL/00000001.MSG"), mark_refused ? message_1 : marked);
    EXPECT_EQ(occurrences(run.dir.read("QUEUE/Q-00206O.005"), messages()[0].entries[1]), 1u) << "it was taken";
    EXPECT_FALSE(run.dir.exists("NETMAIL/00000002.MSG"));
    EXPECT_FALSE(run.dir.exists("NETMAIL/00000003.MSG"));
    const std::vector<std::string>& calls = run.platform.calls();
    EXPECT_LT(first_call(calls, "remove_file_as_read NETMAIL\\00000003.MSG"),
              first_call(calls, "try_open_for_update NETMAIL\\00000001.MSG")) << "marked after every delete";
  }
}

// A run that a failing call ends with the fatal error report, wherever it
// failed, has deleted exactly the messages whose entries are in their queue
// files, each once; the others stay, and none of their entries is queued.
// A full disk while a queue file is written is reported as such.
TEST(NoAttachLost, RunEndedByAFailureAtAnyCallKeepsEveryMessageNotQueued) {
  std::size_t total_calls = 0;
  {
    World dry;
    ASSERT_EQ(dry.run(), RunResult::work_done);
    total_calls = dry.platform.call_count();
  }
  bool saw_queue_write = false;
  for (std::size_t k = 1; k <= total_calls; ++k) {
    World run;
    run.platform.fail_call(k, failure::disk_full);
    RunResult result = run.run();
    const std::string& call = run.platform.calls()[k - 1];
    SCOPED_TRACE("failing call " + std::to_string(k) + ": " + call);
    if (result != RunResult::failure) continue;
    // The committed mark's write or flush failed: the disk holds it or
    // not, and nothing more is touched: every line stands once, every
    // message is kept, and the record stays for the next run.
    const bool unsettled = run.platform.screen().find("their commit could not be marked") != std::string::npos;
    if (unsettled) {
      EXPECT_TRUE(call.starts_with("write_at ZANDRELL.TXN") || call.starts_with("flush_to_disk ZANDRELL.TXN"));
      EXPECT_TRUE(run.dir.exists("ZANDRELL.TXN"));
    }
    for (const Message& m : messages()) {
      bool kept = run.dir.exists(std::string("NETMAIL/") + m.file);
      if (unsettled) {
        EXPECT_TRUE(kept) << m.file;
      }
      std::string queued = run.dir.exists(m.queue_file) ? run.dir.read(m.queue_file) : "";
      for (const std::string& entry : m.entries)
        EXPECT_EQ(occurrences(queued, entry), kept && !unsettled ? 0u : 1u)
            << m.file << (kept ? " kept" : " deleted") << ": " << entry;
    }
    if (call.starts_with("write_at QUEUE\\")) {
      saw_queue_write = true;
      EXPECT_EQ(testing::report_line(run.platform.screen()), "Error 61 at pgm-ctr: 151") << run.platform.screen();
    }
  }
  EXPECT_TRUE(saw_queue_write);
}

}  // namespace
}  // namespace zandrell::testing
