// Every file call of a reference run, failed in each way it can fail and
// stopped dead as by a crash; after each, nothing may be lost, the end must
// be reported, and a rerun must finish the job. After a failure the job is
// done exactly once: the files equal those of the reference run, byte for
// byte. After a crash, and after a crash while a failed run takes back its
// lines, it is done exactly once too: the rerun finishes or takes back the
// stopped run's commit from its record, so no line is doubled or torn.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <regex>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/reference_tree.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

// The failure numbers a call can meet on a real system; 0 marks a call that
// reports its failure as a value (nothing found, refused, no date).
std::vector<int> failures_of(const std::string& call) {
  static const std::map<std::string, std::vector<int>> table = {
      {"open_for_reading", {failure::access_refused, failure::device_io}},
      {"open_for_update", {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"open_new_for_update_alone",
       {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"create_file", {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"rename_file", {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"create_new_file", {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"rename_file_to_new_name",
       {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"length", {failure::device_io}},
      {"facts", {failure::device_io}},
      {"read_at", {failure::device_io}},
      {"write_at", {failure::disk_full, failure::device_io}},
      {"append_at_end", {failure::disk_full, failure::device_io}},
      {"flush_to_disk", {failure::disk_full, failure::device_io}},
      {"flush_directory", {failure::access_refused, failure::device_io, failure::path_not_found}},
      {"find_files", {0}},
      {"directory_exists", {0}},
      {"remove_file", {0}},
      {"modified_time", {0}},
      {"set_modified_time", {0}},
      {"try_open_for_reading", {failure::access_refused, failure::device_io}},
      {"try_open_for_update", {failure::access_refused, failure::write_protected}},
      {"try_read_at", {failure::device_io}},
      {"remove_file_as_read", {0}},
      {"list_files", {failure::access_refused, failure::path_not_found}},
      {"directory_access", {0}},
      {"lock_run", {failure::access_refused, failure::device_io}},
      {"lock_directory", {failure::access_refused, failure::device_io}},
      {"open_attached_source", {0}},
      {"create_exclusive", {failure::disk_full, failure::access_refused, failure::device_io, failure::path_not_found}},
      {"permissions_of", {failure::access_refused, failure::device_io}},
      {"identity_at", {failure::access_refused, failure::device_io}},
      {"file_at", {failure::access_refused, failure::device_io}},
      {"open_own_file",
       {failure::access_refused, failure::device_io, failure::not_regular_file, failure::not_own_file}},
  };
  auto it = table.find(call.substr(0, call.find(' ')));
  if (it == table.end()) ADD_FAILURE() << "no failures known for the call " << call;
  return it == table.end() ? std::vector<int>{} : it->second;
}

struct Fault {
  std::size_t call;
  std::optional<int> failure;  // nullopt: a crash
  bool part_way = false;       // a write that puts half its bytes down first
  std::optional<std::size_t> then_crash = std::nullopt;  // a later call that crashes
  bool before_cut_back = false;  // that crash comes before a torn write is cut back
};

// The files of `files` and the message that `delete_call` could not
// delete, marked sent in place.
std::vector<std::pair<std::string, std::string>> with_marked_message(
    std::vector<std::pair<std::string, std::string>> files, const std::string& delete_call) {
  std::string name = delete_call.substr(delete_call.find('\\') + 1);
  for (const ReferenceMessage& m : reference_messages()) {
    if (m.file != name) continue;
    std::string marked = m.bytes;
    marked[186] = static_cast<char>(marked[186] | 0x08);
    files.emplace_back("NETMAIL/" + name, marked);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Calls that give the refusal of one file as a value, with its number.
bool refuses_as_value(const std::string& call) {
  return call.starts_with("try_open_for_reading ") || call.starts_with("try_open_for_update ") ||
         call.starts_with("try_read_at ");
}

std::string describe(const Fault& f, const std::string& call) {
  std::string what = !f.failure ? "crash" : *f.failure ? "failure " + std::to_string(*f.failure) : "failure value";
  if (f.part_way) what += " part way";
  return "call " + std::to_string(f.call) + " (" + call + "), " + what;
}

// The ways a call is faulted: each failure it can meet, a write also part
// way through, and the crash.
std::vector<Fault> faults_of(std::size_t k, const std::string& call) {
  std::vector<Fault> faults;
  for (int number : failures_of(call)) faults.push_back({k, number});
  if (call.starts_with("write_at ") || call.starts_with("append_at_end "))
    faults.push_back({k, failure::disk_full, true});
  faults.push_back({k, std::nullopt});
  return faults;
}

struct RunRecord {
  RunResult result = RunResult::work_done;
  bool crashed = false;
  std::string screen;
  int beeps = 0;
  std::vector<std::string> calls;
};

std::vector<std::pair<std::string, std::string>> work_files_without_copies(
    std::vector<std::pair<std::string, std::string>> files) {
  std::erase_if(files, [](const auto& file) { return file.first.starts_with("TICOUT"); });
  return files;
}

// The mailer's act of `shape`, when one, comes only in the faulted run.
RunRecord run_on(const ScratchDirectory& dir, std::optional<Fault> fault, const QueueShape* shape = nullptr) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  if (std::optional<MailerAct> act = shape ? mailer_act(dir, *shape) : std::nullopt)
    platform.before_call(act->call, 1, act->act);
  if (fault && fault->failure && !fault->part_way) platform.fail_call(fault->call, *fault->failure);
  if (fault && fault->failure && fault->part_way) platform.fail_call_part_way(fault->call, *fault->failure);
  if (fault && !fault->failure) platform.crash_at_call(fault->call);
  if (fault && fault->then_crash) platform.crash_at_call(*fault->then_crash);
  RunRecord run;
  try {
    run.result = run_program(platform, {});
  } catch (const SimulatedCrash&) {
    run.crashed = true;
  }
  run.crashed = platform.crashed();
  run.screen = platform.screen();
  run.beeps = platform.beeps();
  run.calls = platform.calls();
  return run;
}

// How the faulted run ended, or what is wrong with it: a failure thrown
// ends with the fatal error report of its number and the failure in words
// as the last two screen lines;
// a failure value is something the program handles and goes on from.
std::string end_problem(const Fault& f, const std::string& call, const RunRecord& run) {
  if (run.crashed) return run.calls.size() == f.call ? "" : "calls went on after the crash";
  static const std::regex report("(^|\n)Error ([0-9]+) at pgm-ctr: [0-9]+\n[^\n]+\n$");
  std::smatch m;
  bool reported = std::regex_search(run.screen, m, report);
  if (*f.failure != 0 && !refuses_as_value(call)) {
    if (run.result != RunResult::failure || !reported || m[2] != std::to_string(*f.failure))
      return "not ended by the fatal error report of failure " + std::to_string(*f.failure);
  } else if (run.result == RunResult::failure || reported) {
    return "a failure value ended the run";
  }
  return "";
}

// Once for every shape of node 5's queue file (reference_tree.h): lines
// without a final line end, a tail of marks, a DOS tool's line after them,
// the file truncated in place by the mailer while the run flushes it.
class FaultSweep : public ::testing::TestWithParam<QueueShape> {};

TEST_P(FaultSweep, EveryCallFailedAndCrashedLosesNothing) {
  const QueueShape& shape = GetParam();
  // The mailer's act happens only where the faulted run gets to it: the
  // files are then not those of the reference run, which it acted on.
  const bool exact = !shape.truncated_at_flush;
  std::vector<std::string> reference;
  std::vector<std::pair<std::string, std::string>> reference_files;
  {
    ScratchDirectory dir;
    lay_out_reference_tree(dir, shape);
    RunRecord run = run_on(dir, std::nullopt, &shape);
    ASSERT_EQ(run.result, RunResult::work_done) << run.screen;
    ASSERT_EQ(not_reference_result(dir, shape), "");
    reference = run.calls;
    reference_files = work_files(dir);
  }

  std::size_t points = 0, failed_calls = 0, crashed_calls = 0, take_back_crashes = 0, torn_and_crashed = 0;
  std::size_t failures = 0, part_way = 0, crashes = 0, lost_points = 0, torn_points = 0;
  struct Doubles {
    int lines = 0, points = 0;
  } after_crash, after_failure, after_failure_and_crash;
  std::map<std::string, int> ends;
  for (std::size_t k = 1; k <= reference.size(); ++k) {
    std::vector<Fault> faults = faults_of(k, reference[k - 1]);
    for (std::size_t f = 0; f < faults.size(); ++f) {
      const Fault fault = faults[f];
      std::string point = describe(fault, reference[k - 1]);
      ScratchDirectory dir;
      lay_out_reference_tree(dir, shape);
      RunRecord run = run_on(dir, fault, &shape);
      ++points;
      if (!fault.failure) ++crashes;
      if (fault.failure && !fault.then_crash) ++failures, part_way += fault.part_way;
      if (fault.then_crash) {
        point += ", then a crash at call " + std::to_string(*fault.then_crash) + " (" + run.calls.back() + ")";
        ++take_back_crashes;
      }
      // The run was the reference run up to the faulted call.
      ASSERT_GE(run.calls.size(), k) << point;
      ASSERT_TRUE(std::equal(run.calls.begin(), run.calls.begin() + static_cast<long>(k), reference.begin())) << point;
      // Each call a run ended by a failure makes after it (taking back its
      // lines, keeping the rows before) is crashed too.
      if (fault.failure && !fault.then_crash && run.result == RunResult::failure) {
        auto cut = std::find_if(run.calls.begin() + static_cast<long>(k), run.calls.end(),
                                [](const std::string& c) { return c.starts_with("truncate "); });
        std::size_t cut_call = static_cast<std::size_t>(cut - run.calls.begin()) + 1;
        for (std::size_t later = k + 1; later <= run.calls.size(); ++later)
          faults.push_back({k, fault.failure, fault.part_way, later, fault.part_way && later <= cut_call});
      }

      if (!fault.then_crash) {
        EXPECT_EQ(end_problem(fault, reference[k - 1], run), "") << point << "\n" << run.screen;
      }
      std::string lost = lost_attaches(dir, run.beeps > 0, shape);
      EXPECT_EQ(lost, "") << point << "\n" << run.screen;
      ++ends[run.crashed ? "crash" : run.result == RunResult::failure ? "fatal error report"
                                     : run.screen.find("ERROR.  ") != std::string::npos ? "ERROR line"
                                                                                         : "normal end"];

      // A write torn by a full disk and a crash before it is cut back: the
      // commit record lets the rerun cut the piece of a line back.
      torn_and_crashed += fault.before_cut_back;
      std::set<std::string> present = messages_present(dir);
      // A committed record left behind: the rerun finishes that commit
      // first, deleting the messages it lists, and that is its work even
      // when it takes nothing.
      std::set<std::string> left = present;
      const std::set<std::string> committed = committed_messages(dir);
      for (const std::string& name : committed) left.erase(name);
      RunRecord rerun = run_on(dir, std::nullopt);
      bool left_work = left.size() > 1 || !committed.empty();
      EXPECT_EQ(rerun.result, left_work ? RunResult::work_done : RunResult::nothing_taken) << point << "\n" << rerun.screen;
      EXPECT_EQ(rerun.screen.find("ERROR"), std::string::npos) << point << "\n" << rerun.screen;
      std::string not_done = job_not_done(dir, present, run.beeps > 0, shape);
      EXPECT_EQ(not_done, "") << point;
      lost += lost_attaches(dir, run.beeps > 0, shape);
      lost_points += !lost.empty();
      torn_points += not_done.find("piece of a line") != std::string::npos;
      // A refused delete leaves its message marked sent, which no rerun
      // takes again. A message that could not be read stays for the rerun,
      // whose lines then follow the others: each once, in another order.
      bool refused_delete = fault.failure == 0 && reference[k - 1].starts_with("remove_file_as_read ");
      // After a crash too: exactly once, unless the crash came before the
      // refused delete's mark (the rerun may delete the message, or mark it).
      if (exact && !refuses_as_value(reference[k - 1]) && !(run.crashed && refused_delete)) {
        auto expected = run.beeps > 0 ? work_files_without_copies(reference_files) : reference_files;
        if (refused_delete) expected = with_marked_message(expected, reference[k - 1]);
        // A copy the run could not make (it beeped) is not made by the rerun.
        EXPECT_EQ(work_files(dir, run.beeps > 0), expected) << point << "\n" << run.screen << rerun.screen;
      }
      Doubles& doubles = !run.crashed ? after_failure : fault.then_crash ? after_failure_and_crash : after_crash;
      int n = doubled_entries(dir);
      EXPECT_EQ(n, 0) << point << "\n" << run.screen << rerun.screen;
      EXPECT_FALSE(dir.exists("ZANDRELL.TXN")) << point << ": the rerun left a commit record";
      doubles.lines += n;
      doubles.points += n > 0;
    }
    // Every call met at least one failure and the crash.
    if (faults.size() > 1) ++failed_calls;
    if (std::any_of(faults.begin(), faults.end(), [](const Fault& f) { return !f.failure; })) ++crashed_calls;
  }

  EXPECT_EQ(failed_calls, reference.size());
  EXPECT_EQ(crashed_calls, reference.size());
  std::string how;
  for (const auto& [end, n] : ends) how += ", " + std::to_string(n) + " " + end;
  std::cout << "fault sweep, " << shape.name << ": " << points << " points, "
            << after_failure.points + after_crash.points + after_failure_and_crash.points << " doubled, " << lost_points
            << " lost, " << torn_points << " torn\n";
  std::cout << "fault sweep: " << reference.size() << " calls, " << points << " fault points: " << failures
            << " failures (" << part_way << " of them writes stopped part way), " << crashes << " crashes, "
            << take_back_crashes << " crashes after a failure\n";
  std::cout << "fault sweep: ends" << how.substr(1)
            << " (" << torn_and_crashed << " of the crashes right after a torn write, before its cut-back)\n";
  std::cout << "fault sweep: lines doubled by the rerun: " << after_failure.lines << " after "
            << after_failure.points << " failures, " << after_crash.lines << " after " << after_crash.points
            << " crashes, " << after_failure_and_crash.lines << " after " << after_failure_and_crash.points
            << " crashes after a failure\n";
  ::testing::Test::RecordProperty("calls", static_cast<int>(reference.size()));
  ::testing::Test::RecordProperty("fault_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(QueueShapes, FaultSweep, ::testing::ValuesIn(queue_shapes()),
                         [](const auto& shape_info) { return test_name_of(shape_info.param); });

}  // namespace
}  // namespace zandrell::testing
