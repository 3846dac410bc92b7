// Two faults in one run, or one the program meets outside a Failure: a
// flush that fails when a queue file is closed to make room for another,
// every delete refused and then the first Sent mark's flush (or the log's
// first ERROR line) failing, a
// row's write running out of space and its cut-back failing too, and
// running out of memory while appending. Each run ends with its fatal
// error report, loses nothing, and a rerun without the faults leaves every
// line queued once: the queue files equal an undisturbed run's.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/reference_tree.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The queue files of `files`.
Files queue_files(Files files) {
  std::erase_if(files, [](const auto& file) { return !file.first.starts_with("QUEUE"); });
  return files;
}

struct RunSeen {
  RunResult result = RunResult::work_done;
  std::string screen;
  std::vector<std::string> calls;
};

// One run on `dir`, its test platform set up by `set_up` first.
RunSeen run_on(const ScratchDirectory& dir, const std::function<void(TestPlatform&)>& set_up) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  set_up(platform);
  RunSeen run;
  run.result = run_program(platform, {});
  run.screen = platform.screen();
  run.calls = platform.calls();
  return run;
}

// The number (counting from 1) of the `nth` call that starts with `prefix`.
std::size_t call_number(const std::vector<std::string>& calls, std::string_view prefix, int nth = 1) {
  for (std::size_t k = 0; k < calls.size(); ++k)
    if (calls[k].starts_with(prefix) && --nth == 0) return k + 1;
  ADD_FAILURE() << "no call " << prefix;
  return 0;
}

struct Case {
  const char* name;
  // The files the process may still open (nullopt: the system's answer).
  std::optional<std::size_t> files_left;
  // Sets the faults, given the calls of a run with `files_left` (and, for
  // `refused`, every delete refused) but no faults.
  std::function<void(TestPlatform&, const std::vector<std::string>&)> faults;
  bool deletes_refused = false;
  const char* report;                   // the last screen line
  std::vector<const char*> lines;       // other lines the run must show
  std::vector<std::string> deleted;     // the messages the faulted run deletes
};

TEST(CompoundFaults, EachEndsReportedAndTheRerunQueuesEveryLineOnce) {
  Files reference;
  {
    ScratchDirectory dir;
    lay_out_reference_tree(dir);
    ASSERT_EQ(run_on(dir, [](TestPlatform&) {}).result, RunResult::work_done);
    reference = queue_files(work_files(dir));
  }
  const Case cases[] = {
      {"a flush failing when a queue file is closed to make room for another", 6,
       [](TestPlatform& p, const std::vector<std::string>& calls) {
         std::size_t close_flush = call_number(calls, "flush_to_disk QUEUE\\");
         ASSERT_LT(close_flush, call_number(calls, "write_at QUEUE\\", 5)) << "a flush at a close";
         p.fail_call(close_flush, failure::device_io);
       },
       false, "Error 57 at pgm-ctr: 152", {}, {}},
      {"every delete refused, and the first Sent mark's flush failing", std::nullopt,
       [](TestPlatform& p, const std::vector<std::string>& calls) {
         p.refuse_every_delete();
         p.fail_call(call_number(calls, "flush_to_disk NETMAIL\\"), failure::device_io);
       },
       true, "Error 57 at pgm-ctr: 144",
       {"ERROR.  CANNOT DELETE NETMAIL\\1.MSG, not marked: the next run tries again\n",
        "ERROR.  CANNOT DELETE NETMAIL\\2.MSG, marked sent\n", "ERROR.  CANNOT DELETE NETMAIL\\5.MSG, marked sent\n"},
       {}},
      {"every delete refused, and the log failing at the first ERROR line", std::nullopt,
       [](TestPlatform& p, const std::vector<std::string>& calls) {
         p.refuse_every_delete();
         std::size_t first_mark = call_number(calls, "flush_to_disk NETMAIL\\");
         std::size_t k = first_mark;
         while (k < calls.size() && !calls[k].starts_with("append_at_end ZANDRELL.LOG")) ++k;
         p.fail_call(k + 1, failure::device_io);
       },
       true, "Error 57 at pgm-ctr: 111", {"ERROR.  CANNOT DELETE NETMAIL\\5.MSG, marked sent\n"}, {}},
      {"a row's write out of space part way, and its cut-back failing", std::nullopt,
       [](TestPlatform& p, const std::vector<std::string>& calls) {
         std::size_t write = call_number(calls, "write_at QUEUE\\", 3);
         p.fail_call_part_way(write, failure::disk_full);
         p.also_fail_call(write + 1, failure::device_io);  // the truncate that cuts the row back
       },
       false, "Error 61 at pgm-ctr: 151", {"Every queue line of this run taken back: a row could not be cut back\n"},
       {}},
      {"out of memory while appending a row", std::nullopt,
       [](TestPlatform& p, const std::vector<std::string>& calls) {
         p.run_out_of_memory_at_call(call_number(calls, "write_at QUEUE\\", 3));
       },
       false, "Error 7 at pgm-ctr: 170", {}, {"1.MSG", "2.MSG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto limited = [&](TestPlatform& p) {
      if (c.files_left) p.set_files_left_to_open(*c.files_left);
    };
    std::vector<std::string> calls;
    {
      ScratchDirectory dry;
      lay_out_reference_tree(dry);
      calls = run_on(dry, [&](TestPlatform& p) {
                limited(p);
                if (c.deletes_refused) p.refuse_every_delete();
              }).calls;
    }
    ScratchDirectory dir;
    lay_out_reference_tree(dir);
    const std::set<std::string> laid_out = messages_present(dir);
    RunSeen run = run_on(dir, [&](TestPlatform& p) {
      limited(p);
      c.faults(p, calls);
    });
    EXPECT_EQ(run.result, RunResult::failure) << run.screen;
    EXPECT_EQ(report_line(run.screen), c.report) << run.screen;
    for (const char* line : c.lines) EXPECT_NE(run.screen.find(line), std::string::npos) << line << "\n" << run.screen;
    EXPECT_EQ(lost_attaches(dir, false), "") << run.screen;
    std::set<std::string> expected_left = laid_out;
    for (const std::string& name : c.deleted) expected_left.erase(name);
    if (!c.deletes_refused) {
      EXPECT_EQ(messages_present(dir), expected_left) << run.screen;
    }
    // Whatever failed, every refused message had its turn: all are marked.
    if (c.deletes_refused) {
      for (const ReferenceMessage& m : reference_messages())
        if (!m.queue_file.empty()) {
          EXPECT_NE(dir.read("NETMAIL/" + m.file)[186] & 0x08, 0) << m.file;
        }
    }

    RunSeen rerun = run_on(dir, limited);
    EXPECT_EQ(rerun.screen.find("ERROR"), std::string::npos) << rerun.screen;
    EXPECT_EQ(doubled_entries(dir), 0) << run.screen << rerun.screen;
    EXPECT_EQ(queue_files(work_files(dir)), reference) << run.screen << rerun.screen;
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
    // The message whose mark's flush failed is deleted by the rerun, or
    // (its write landed, so it is no longer the file read) stays marked
    // sent as the others do, which no run takes again.
    if (c.deletes_refused && dir.exists("NETMAIL/1.MSG")) {
      EXPECT_NE(dir.read("NETMAIL/1.MSG")[186] & 0x08, 0);
    }
  }
}

}  // namespace
}  // namespace zandrell::testing
