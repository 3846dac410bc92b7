// The real program under strace's fault injection: every write, flush,
// delete and rename of the reference run made to fail with "no space" or to
// kill the process before it happens. Judged from the files alone: after a
// failure and a rerun they equal the reference run's byte for byte; after a
// kill and a rerun nothing is lost, and the lines queued twice are counted.
//
// strace counts a call's invocations for each thread on its own, and the
// program's batches of flushes and deletes run on threads that come and go,
// in an order no run repeats. So the sweep of every call, one after
// another, runs the program with its batches on one thread
// (ZANDRELL_BATCH_THREADS=1: the same calls in the same order, each batch
// carried out in order on the calling thread). The batches on their
// threads (the kernel's queue of calls refused, as where the system gives
// none) are then faulted by count: the n-th flush or delete of every
// thread at once, several failures in one run, whichever threads they
// fall to. Through the kernel's queue, the flushes and deletes are the
// kernel's own calls, out of strace's reach: each hand-over of a round
// (io_uring_enter) is failed and killed instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "support/reference_tree.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"

namespace zandrell::testing {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Unlinked = std::map<std::string, std::vector<std::string>>;

// Built with the address sanitizer, the program's runtime writes to pipes
// of its own to test memory (its checks of an object's type), a number of
// times that differs from run to run, and strace counts those writes among
// the program's: the n-th write is not the same call in two runs, so the
// writes (the screen's and the log's) are swept in the plain builds only.
#if defined(__SANITIZE_ADDRESS__)
const std::vector<std::string> faulted_calls = {"pwrite64", "fsync", "fdatasync", "unlink",
                                                "unlinkat", "rename", "renameat", "renameat2"};
#else
const std::vector<std::string> faulted_calls = {"write", "pwrite64", "fsync", "fdatasync", "unlink",
                                                "unlinkat", "rename", "renameat", "renameat2"};
#endif
// The calls the program makes in batches, on several threads.
const std::vector<std::string> batched_calls = {"fsync", "unlink", "unlinkat"};
const std::string one_thread = "ZANDRELL_BATCH_THREADS=1";

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : ",") + w;
  return text;
}

// How often the reference run makes each of the faulted calls; its files
// go to `reference_files`, the paths it unlinks, in order, to `unlinked`
// by call (unlink, or unlinkat with a directory's descriptor or none),
// and for each write, in order, whether it goes to the screen (the log's
// lines are writes too, appended at the file's end) to `screen_writes`.
std::map<std::string, int> count_calls(const std::string& strace, Files& reference_files,
                                       Unlinked& unlinked, std::vector<bool>& screen_writes,
                                       const QueueShape& shape = queue_shapes().front()) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir, shape);
  std::string trace = (dir.path() / "trace.txt").string();
  ProgramRun run = run_program(strace, dir.path(), {"-f", "-E", no_leak_check, "-E", one_thread, "-o", trace, "-e",
                                                    "trace=" + joined(faulted_calls), zandrell_program()});
  std::map<std::string, int> counts;
  if (run.exit_code != 0) return counts;
  std::ifstream in(trace);
  static const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
  std::smatch m;
  static const std::regex unlink_call("^[0-9]+ +(unlink|unlinkat)\\(((AT_FDCWD|[0-9]+), )?\"([^\"]*)\"");
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, call)) ++counts[m[1]];
    if (m.size() > 1 && m[1] == "write") screen_writes.push_back(line.find("write(1,") != std::string::npos);
    if (std::regex_search(line, m, unlink_call)) unlinked[m[1]].push_back(m[4]);
  }
  std::filesystem::remove(trace);
  EXPECT_EQ(not_reference_result(dir, shape), "");
  reference_files = work_files(dir);
  return counts;
}

// What a run whose call failed with "no space" must end with: a flush,
// rename or file write is the fatal error report and exit code 3; a refused
// delete is the program's own ERROR line; a lost screen line changes nothing.
// The commit record's own unlink refused: the run ends as a good one, and
// the next run finds every step of the record done.
std::string end_problem(const std::string& call, const ProgramRun& run, bool unlinks_record = false,
                        bool screen_write = false) {
  static const std::regex report("(^|\n)Error 61 at pgm-ctr: [0-9]+\n[^\n]+\n$");
  bool reported = std::regex_search(run.screen, report);
  if (screen_write) return run.exit_code == 0 && !reported ? "" : "a lost screen line ended the run";
  if (unlinks_record)
    return run.exit_code == 0 && run.screen.find("ERROR") == std::string::npos ? "" : "a kept record ended the run";
  bool delete_reported = run.exit_code == 0 && run.screen.find("ERROR.  CANNOT DELETE NETMAIL\\") != std::string::npos;
  if (call.starts_with("unlink")) return delete_reported ? "" : "a refused delete not reported by its ERROR line";
  // A message's delete renames it first: a refused one is a refused delete.
  if (call == "renameat2" && delete_reported) return "";
  return run.exit_code == 3 && reported ? "" : "not ended by the fatal error report of failure 61";
}

// The queue files and TIC copies of `files`: the netmail directory left out.
Files outside_netmail(Files files) {
  std::erase_if(files, [](const auto& file) { return file.first.starts_with("NETMAIL"); });
  return files;
}

// Runs the program again on `dir`, which a run faulted by `injection` left,
// and checks the job is done: nothing lost, and after a failure the files
// equal the reference run's byte for byte (after a refused delete the queue
// files and copies do; its message stays, marked sent). Returns the lines
// the rerun doubled.
struct Judged {
  int doubled = 0;
  bool lost = false, torn = false;
};

Judged rerun_and_check(const ScratchDirectory& dir, const std::string& injection, const ProgramRun& run, bool killed,
                       bool delete_refused, const Files& reference_files,
                       const QueueShape& shape = queue_shapes().front()) {
  std::set<std::string> present = messages_present(dir);
  // A committed record left behind: the rerun first deletes its messages,
  // its work even when it takes nothing.
  std::set<std::string> left = present;
  const std::set<std::string> committed = committed_messages(dir);
  for (const std::string& name : committed) left.erase(name);
  ProgramRun rerun = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(rerun.exit_code, left.size() > 1 || !committed.empty() ? 0 : 1) << injection << "\n" << rerun.screen;
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN")) << injection << ": the rerun left a commit record";
  Judged judged;
  std::string not_done = job_not_done(dir, present, false, shape);
  EXPECT_EQ(not_done, "") << injection << "\n" << rerun.screen;
  judged.lost = !lost_attaches(dir, false, shape).empty();
  judged.torn = not_done.find("piece of a line") != std::string::npos;
  if (!killed && delete_refused) {
    EXPECT_EQ(outside_netmail(work_files(dir)), outside_netmail(reference_files))
        << injection << "\n" << run.screen << rerun.screen;
  } else if (!killed) {
    EXPECT_EQ(work_files(dir), reference_files) << injection << "\n" << run.screen << rerun.screen;
  }
  judged.doubled = doubled_entries(dir);
  EXPECT_EQ(judged.doubled, 0) << injection << "\n" << run.screen << rerun.screen;
  return judged;
}

// Once for every shape of node 5's queue file the mailer leaves alone
// (reference_tree.h): no final line end, a tail of marks, a DOS tool's
// line after them.
class StraceFaults : public ::testing::TestWithParam<QueueShape> {};

TEST_P(StraceFaults, EveryWriteFlushDeleteAndRenameFailedAndKilledLosesNothing) {
  const QueueShape& shape = GetParam();
  std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  Files reference_files;
  Unlinked unlinked;
  std::vector<bool> screen_writes;
  std::map<std::string, int> counts = count_calls(strace, reference_files, unlinked, screen_writes, shape);
  if (counts.empty()) GTEST_SKIP() << "strace cannot trace the program here";

  int calls = 0, points = 0, lost_points = 0, torn_points = 0;
  struct Doubles {
    int lines = 0, points = 0;
  } after_kill, after_failure;
  for (const auto& [call, count] : counts) {
    calls += count;
    for (int n = 1; n <= count; ++n) {
      for (std::string action : {"error=ENOSPC", "signal=SIGKILL"}) {
        std::string injection = call + ":" + action + ":when=" + std::to_string(n);
        ScratchDirectory dir;
        lay_out_reference_tree(dir, shape);
        ProgramRun run = run_program(strace, dir.path(),
                                     {"-f", "-qq", "-E", no_leak_check, "-E", one_thread, "-o", "/dev/null", "-e",
                                      "trace=" + call, "-e", "inject=" + injection, zandrell_program()});
        ++points;
        if (action == "signal=SIGKILL")
          EXPECT_EQ(run.exit_code, 128 + 9) << injection << "\n" << run.screen;
        else
          EXPECT_EQ(end_problem(call, run,
                                call.starts_with("unlink") &&
                                    unlinked[call].at(static_cast<std::size_t>(n) - 1) == "ZANDRELL.TXN",
                                call == "write" && screen_writes.at(static_cast<std::size_t>(n) - 1)),
                    "")
              << injection << "\n" << run.screen;
        std::string lost = lost_attaches(dir, false, shape);
        EXPECT_EQ(lost, "") << injection << "\n" << run.screen;

        bool killed = action == "signal=SIGKILL";
        bool delete_refused = call.starts_with("unlink") || (call == "renameat2" && run.exit_code == 0);
        Judged judged = rerun_and_check(dir, injection, run, killed, delete_refused, reference_files, shape);
        int doubled = judged.doubled;
        lost_points += !lost.empty() || judged.lost;
        torn_points += judged.torn;
        Doubles& doubles = killed ? after_kill : after_failure;
        doubles.lines += doubled;
        doubles.points += doubled > 0;
      }
    }
  }
  std::string by_call;
  for (const auto& [call, count] : counts) by_call += " " + call + "=" + std::to_string(count);
  std::cout << "strace faults, " << shape.name << ": " << points << " points, "
            << after_failure.points + after_kill.points << " doubled, " << lost_points << " lost, " << torn_points
            << " torn\n";
  std::cout << "strace faults: " << calls << " calls (" << by_call.substr(1) << "), " << points << " fault points\n";
  std::cout << "strace faults: lines doubled by the rerun: " << after_failure.lines << " after "
            << after_failure.points << " failures, " << after_kill.lines << " after " << after_kill.points
            << " kills\n";
  ::testing::Test::RecordProperty("calls", calls);
  ::testing::Test::RecordProperty("fault_points", points);
}

std::vector<QueueShape> shapes_left_alone() {
  std::vector<QueueShape> shapes = queue_shapes();
  std::erase_if(shapes, [](const QueueShape& shape) { return shape.truncated_at_flush; });
  return shapes;
}

INSTANTIATE_TEST_SUITE_P(QueueShapes, StraceFaults, ::testing::ValuesIn(shapes_left_alone()),
                         [](const auto& shape_info) { return test_name_of(shape_info.param); });

// The batches on their threads, as the program runs them where the system
// gives no queue of calls (io_uring_setup refused): the n-th flush or
// delete of each thread fails (or kills the process), for every n up to
// the run's count of that call. A fault that falls to no thread leaves an
// undisturbed run.
TEST(StraceFaultsOnThreads, BatchesOnTheirThreadsFailedAndKilledByCountLoseNothing) {
  std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  Files reference_files;
  Unlinked unlinked;
  std::vector<bool> screen_writes;
  std::map<std::string, int> counts = count_calls(strace, reference_files, unlinked, screen_writes);
  if (counts.empty()) GTEST_SKIP() << "strace cannot trace the program here";

  int points = 0, failed_runs = 0;
  for (const std::string& call : batched_calls) {
    for (int n = 1; n <= counts[call]; ++n) {
      for (std::string action : {"error=ENOSPC", "signal=SIGKILL"}) {
        std::string injection = call + ":" + action + ":when=" + std::to_string(n);
        ScratchDirectory dir;
        lay_out_reference_tree(dir);
        ProgramRun run = run_program(strace, dir.path(),
                                     {"-f", "-qq", "-E", no_leak_check, "-o", "/dev/null", "-e",
                                      "trace=" + call + ",io_uring_setup", "-e", "inject=io_uring_setup:error=ENOSYS",
                                      "-e", "inject=" + injection, zandrell_program()});
        ++points;
        bool undisturbed = run.exit_code == 0 && not_reference_result(dir).empty();
        if (!undisturbed && action == "signal=SIGKILL") {
          EXPECT_EQ(run.exit_code, 128 + 9) << injection << "\n" << run.screen;
        } else if (!undisturbed) {
          EXPECT_EQ(end_problem(call, run), "") << injection << "\n" << run.screen;
        }
        failed_runs += !undisturbed;
        EXPECT_EQ(lost_attaches(dir, false), "") << injection << "\n" << run.screen;

        (void)rerun_and_check(dir, injection, run, action == "signal=SIGKILL", call.starts_with("unlink"),
                              reference_files);
      }
    }
  }
  EXPECT_GT(failed_runs, 0) << "no fault fell to any thread";
  std::cout << "strace faults on the batches' threads: " << points << " fault points, " << failed_runs
            << " of them met\n";
}

// The batches through the kernel's queue of calls, as the program runs
// them by default on Linux: the n-th hand-over of a round fails, for
// every n up to the reference run's count, and the batch is carried out
// without the queue, the run undisturbed; or it kills the process, with
// calls of the round under way in the kernel, and the rerun loses
// nothing. The rounds follow the kernel's pace, so a run may make fewer
// hand-overs than the reference: a fault past its last leaves it
// undisturbed too.
TEST(StraceFaultsOnTheRing, EachHandOverFailedOrKilledLosesNothing) {
  std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  Files reference_files;
  Unlinked unlinked;
  std::vector<bool> screen_writes;
  if (count_calls(strace, reference_files, unlinked, screen_writes).empty())
    GTEST_SKIP() << "strace cannot trace the program here";
  ScratchDirectory counted;
  lay_out_reference_tree(counted);
  std::string trace = (counted.path() / "trace.txt").string();
  ProgramRun reference = run_program(strace, counted.path(), {"-f", "-qq", "-E", no_leak_check, "-o", trace, "-e",
                                                              "trace=io_uring_enter", zandrell_program()});
  ASSERT_EQ(reference.exit_code, 0) << reference.screen;
  std::ifstream in(trace);
  int hand_overs = 0;
  for (std::string line; std::getline(in, line);) hand_overs += line.find("io_uring_enter(") != std::string::npos;
  if (hand_overs == 0) GTEST_SKIP() << "the system gives no io_uring here";

  int kills = 0;
  for (int n = 1; n <= hand_overs; ++n) {
    for (std::string action : {"error=EFAULT", "signal=SIGKILL"}) {
      std::string injection = "io_uring_enter:" + action + ":when=" + std::to_string(n);
      ScratchDirectory dir;
      lay_out_reference_tree(dir);
      ProgramRun run = run_program(strace, dir.path(),
                                   {"-f", "-qq", "-E", no_leak_check, "-o", "/dev/null", "-e", "trace=io_uring_enter",
                                    "-e", "inject=" + injection, zandrell_program()});
      if (run.exit_code == 128 + 9) {
        ++kills;
        EXPECT_EQ(lost_attaches(dir, false), "") << injection << "\n" << run.screen;
        (void)rerun_and_check(dir, injection, run, true, false, reference_files);
      } else {
        EXPECT_EQ(run.exit_code, 0) << injection << "\n" << run.screen;
        EXPECT_EQ(not_reference_result(dir), "") << injection << "\n" << run.screen;
      }
    }
  }
  EXPECT_GT(kills, 0) << "no kill fell to a hand-over";
  std::cout << "strace faults on the ring: " << 2 * hand_overs << " fault points, " << kills << " kills met\n";
}

}  // namespace
}  // namespace zandrell::testing
