// The fault sweep under a power cut (TestPlatform::crash_as_power_cut):
// the reference run's power cut at every call; one failed call (each
// write, flush, directory flush and rename, and each cut or write of the
// take-back after it) and the power cut at every call after it; the
// mailer working on node 5's queue file at the sweep's points and the
// power cut at every call after that. After each, one rerun without
// faults must leave every attach queued exactly once, no torn line, no
// letter lost, and no file but the run's own.
//
// A power cut at a call leaves what was durable when the call began, so
// of the calls between two that change what is durable (a flush, a
// directory flush, the mailer's act; with torn writes also each write and
// cut) only the first is tried: the others leave the same files.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/reference_tree.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

enum class Sweep { cut_anywhere, failed_call_then_cut, mailer_then_cut, mailer_then_failed_call_then_cut };

struct SweepCase {
  std::string name;
  Sweep sweep;
  std::size_t shape;  // in queue_shapes()
  Unflushed unflushed = Unflushed::lost;
  // With put_down_everything, only flushes fail in failed_call_then_cut.
  FailedFlush failed_flush = FailedFlush::put_down_nothing;
  std::optional<std::size_t> doing = std::nullopt;  // in mailer_doings(), for mailer_then_cut
};
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

// One run of the tree: its faults, and the mailer's act where one.
struct Plan {
  std::optional<std::size_t> fail = std::nullopt;       // this call fails
  std::optional<std::size_t> also_fail = std::nullopt;  // and this one (the take-back's)
  // The power is cut at this call (one past the last: just after the run).
  std::optional<std::size_t> cut = std::nullopt;
  // The mailer acts before the nth call of this text.
  std::optional<std::pair<std::string, std::size_t>> act = std::nullopt;
};

struct Ran {
  bool ended_by_failure = false;
  int beeps = 0;
  std::string screen;
  std::vector<std::string> calls;
};

// The failure a call meets: a write fills the disk half way through it,
// every other call meets an I/O error.
void fail_at(TestPlatform& platform, std::size_t k, const std::string& call) {
  if (call.starts_with("write_at ") || call.starts_with("append_at_end ")) platform.fail_call_part_way(k, failure::disk_full);
  else platform.fail_call(k, failure::device_io);
}

// The shape's own act of the mailer (reference_tree.h) comes in every run
// but the rerun.
Ran run_planned(const ScratchDirectory& dir, const SweepCase& c, const Plan& plan, const std::vector<std::string>& calls,
                BesideTheRun& mailer, bool rerun = false) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  const QueueShape& shape = queue_shapes()[c.shape];
  if (std::optional<MailerAct> act = mailer_act(dir, shape); act && !rerun) platform.before_call(act->call, 1, act->act);
  if (plan.act)
    platform.before_call(plan.act->first, plan.act->second,
                         [&dir, &mailer, &c] { mailer_doings()[*c.doing].act(dir, mailer); });
  if (plan.cut) platform.crash_as_power_cut(dir.path(), c.unflushed, c.failed_flush);
  if (plan.fail) fail_at(platform, *plan.fail, calls[*plan.fail - 1]);
  if (plan.also_fail) platform.also_fail_call(*plan.also_fail, failure::device_io);
  if (plan.cut) platform.crash_at_call(*plan.cut);
  Ran ran;
  try {
    ran.ended_by_failure = run_program(platform, {}) == RunResult::failure;
  } catch (const SimulatedCrash&) {
  }
  // One past the last call: the power goes just after the run ended.
  if (plan.cut && !platform.crashed()) {
    EXPECT_EQ(*plan.cut, platform.call_count() + 1);
    platform.crash_at_call(1);
    EXPECT_THROW(platform.directory_exists(""), SimulatedCrash);
  }
  ran.beeps = platform.beeps();
  ran.screen = platform.screen();
  ran.calls = platform.calls();
  return ran;
}

bool changes_what_is_durable(const std::string& call, Unflushed unflushed) {
  auto any_of = [&call](std::initializer_list<const char*> calls) {
    for (const char* one : calls)
      if (call.starts_with(one)) return true;
    return false;
  };
  if (any_of({"flush_to_disk ", "flush_directory "})) return true;
  if (unflushed == Unflushed::first_half_kept)
    return any_of({"write_at ", "append_at_end ", "truncate ", "create_file ", "create_new_file "});
  // Each call that may make, rename or remove a name, or cut a file.
  if (unflushed == Unflushed::names_and_cuts_kept)
    return any_of({"truncate ", "create_", "open_for_update ", "open_new_for_update_alone ", "rename_file", "remove_file"});
  return false;
}

// The calls from `first` on, and one past the last, at which a power cut
// leaves files of its own (see the top): the shape's own act of the mailer,
// when one, comes just before the first call that starts with `act_call`.
std::vector<std::size_t> cut_points(const std::vector<std::string>& calls, std::size_t first, Unflushed unflushed,
                                    const std::string& act_call) {
  std::size_t act = 0;
  while (!act_call.empty() && act < calls.size() && !calls[act].starts_with(act_call)) ++act;
  std::vector<std::size_t> points;
  for (std::size_t k = first; k <= calls.size() + 1; ++k)
    if (k == first || k == act + 1 || changes_what_is_durable(calls[k - 2], unflushed)) points.push_back(k);
  return points;
}

// The kinds of wrong image, from the checks' words.
std::set<std::string> kinds_of(const std::string& problems) {
  std::set<std::string> kinds;
  auto has = [&](const char* words) { return problems.find(words) != std::string::npos; };
  if (has(" 0 times") || has(" lacks ") || has(" are gone") || has("TIC copy is missing")) kinds.insert("lost");
  for (int n = 2; n < 10; ++n)
    if (has((" " + std::to_string(n) + " times").c_str())) kinds.insert("doubled");
  if (has("piece of a line") || has("holds the line")) kinds.insert("torn");
  if (has("NETMAIL holds")) kinds.insert("messages left");
  if (has("QUEUE holds") || has("TICOUT holds") || has("the current directory holds")) kinds.insert("stray files");
  if (has("the rerun")) kinds.insert("rerun failed");
  if (kinds.empty() && !problems.empty()) kinds.insert("other");
  return kinds;
}

// What is wrong after the power cut and the rerun; `cut_short` says
// whether the rerun found a plan its run stopped writing and removed it.
std::string after_rerun(const ScratchDirectory& dir, const SweepCase& c, const Ran& cut_run, const BesideTheRun& mailer,
                        const std::vector<std::string>& top_names, bool& cut_short) {
  const QueueShape& shape = queue_shapes()[c.shape];
  std::string problems = lost_attaches(dir, cut_run.beeps > 0, shape, mailer);
  BesideTheRun no_act;
  Ran rerun = run_planned(dir, c, {}, {}, no_act, true);
  cut_short = rerun.screen.find(" it stopped while writing its commit record, ") != std::string::npos;
  if (rerun.ended_by_failure || rerun.screen.find("ERROR") != std::string::npos)
    problems += "the rerun failed: " + rerun.screen + "; ";
  problems += job_not_done(dir, {}, cut_run.beeps > 0, shape, mailer);
  problems += lost_attaches(dir, cut_run.beeps > 0, shape, mailer);
  if (dir.names() != top_names) {
    problems += "the current directory holds";
    for (const std::string& name : dir.names()) problems += " " + name;
    problems += "; ";
  }
  return problems;
}

struct Counts {
  std::size_t calls = 0, points = 0, runs = 0, wrong = 0;
  std::size_t plans_cut_short = 0;  // points whose rerun removed a plan cut short
  std::map<std::string, std::size_t> kinds;
  std::vector<std::string> examples;
};

// After `plan`'s faults, the power cut at each call from `first` on that
// leaves files of its own, and one rerun after each.
void sweep_cuts(const SweepCase& c, Plan plan, const std::vector<std::string>& calls, std::size_t first,
                const std::string& what, const std::vector<std::string>& top_names, Counts& counts) {
  counts.calls += calls.size() + 1 - first + 1;
  ScratchDirectory unused;
  std::optional<MailerAct> shape_act = mailer_act(unused, queue_shapes()[c.shape]);
  for (std::size_t k : cut_points(calls, first, c.unflushed, shape_act ? shape_act->call : "")) {
    plan.cut = k;
    ScratchDirectory dir;
    lay_out_reference_tree(dir, queue_shapes()[c.shape]);
    BesideTheRun mailer;
    Ran cut_run = run_planned(dir, c, plan, calls, mailer);
    ++counts.points;
    counts.runs += 2;
    bool cut_short = false;
    std::string problems = after_rerun(dir, c, cut_run, mailer, top_names, cut_short);
    counts.plans_cut_short += cut_short;
    if (problems.empty()) continue;
    ++counts.wrong;
    // Two examples of each kind are shown.
    bool shown = false;
    for (const std::string& kind : kinds_of(problems)) shown |= ++counts.kinds[kind] <= 2;
    if (shown)
      counts.examples.push_back(what + ", power cut at call " + std::to_string(k) +
                                (k <= calls.size() ? " (" + calls[k - 1] + ")" : " (after the run)") + ": " + problems);
  }
}

bool fails_in_sweep(const std::string& call, FailedFlush failed_flush) {
  for (const char* flush : {"flush_to_disk ", "flush_directory "})
    if (call.starts_with(flush)) return true;
  if (failed_flush == FailedFlush::put_down_everything) return false;
  for (const char* failed : {"write_at ", "append_at_end ", "rename_file", "truncate "})
    if (call.starts_with(failed)) return true;
  return false;
}

// The calls of a run that fails at `failed` and takes its lines back: the
// cuts and writes of the take-back, which may fail in their turn.
std::vector<std::size_t> take_back_calls(const std::vector<std::string>& calls, std::size_t failed) {
  std::vector<std::size_t> found;
  for (std::size_t k = failed + 1; k <= calls.size(); ++k)
    if ((calls[k - 1].starts_with("truncate ") || calls[k - 1].starts_with("write_at ")) &&
        !calls[k - 1].ends_with("ZANDRELL.LOG"))
      found.push_back(k);
  return found;
}

// The sweep's points for the mailer: each call on node 5's queue file, each
// directory flush, the commit record's mark and the deletes.
bool mailer_point(const std::string& call) {
  return call.ends_with("QUEUE\\Q-00206O.005") || call.starts_with("flush_directory ") ||
         call.ends_with(" ZANDRELL.TXN") || call.starts_with("remove_file_as_read ");
}

// The instant between the run's last look at the queue file and its
// write of a row there: the row goes where the look put it, so another
// program's write to the file in that instant is written over (or, after
// a truncation, the row follows a hole). No record can hold bytes the run
// never saw. On Windows the run has the file alone (shared for reading
// only) and such a writer waits; on POSIX nothing keeps it out. The
// promise covers another program's writes before and after each row,
// and its removals and replacements at any moment, not a write into that
// instant: those points are left out of the mailer's acts that write.
bool inside_a_rows_write(const std::string& call, std::size_t doing) {
  const std::string& name = mailer_doings()[doing].name;
  bool writes = name != "removes the file" && name != "replaces the file";
  return writes && call.starts_with("write_at ") && call.ends_with("QUEUE\\Q-00206O.005");
}

class PowerCutSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(PowerCutSweep, EveryAttachQueuedOnceAfterTheRerun) {
  const SweepCase& c = GetParam();
  const QueueShape& shape = queue_shapes()[c.shape];
  std::vector<std::string> reference, top_names;
  {
    ScratchDirectory dir;
    lay_out_reference_tree(dir, shape);
    BesideTheRun none;
    Ran run = run_planned(dir, c, {}, {}, none);
    ASSERT_FALSE(run.ended_by_failure) << run.screen;
    ASSERT_EQ(not_reference_result(dir, shape), "");
    reference = run.calls;
    top_names = dir.names();
  }
  Counts counts;
  BesideTheRun ignored;
  if (c.sweep == Sweep::cut_anywhere) sweep_cuts(c, {}, reference, 1, "no fault", top_names, counts);
  if (c.sweep == Sweep::failed_call_then_cut || c.sweep == Sweep::mailer_then_failed_call_then_cut) {
    // Beside the mailer, which appends its line between the run's two rows
    // to node 5's queue file: a failure after that takes back by cutting
    // the run's bytes out from among the mailer's.
    Plan act;
    std::size_t from = 1;
    std::vector<std::string> acted = reference;
    if (c.sweep == Sweep::mailer_then_failed_call_then_cut) {
      std::size_t nth = 0;
      for (from = 1; from <= reference.size(); ++from)
        if (reference[from - 1] == "length QUEUE\\Q-00206O.005" && ++nth == 2) break;
      act.act = std::pair(reference[from - 1], nth);
      ScratchDirectory dir;
      lay_out_reference_tree(dir, shape);
      acted = run_planned(dir, c, act, reference, ignored).calls;
    }
    for (std::size_t f = from; f <= acted.size(); ++f) {
      if (!fails_in_sweep(acted[f - 1], c.failed_flush)) continue;
      Plan failed = act;
      failed.fail = f;
      ScratchDirectory dir;
      lay_out_reference_tree(dir, shape);
      std::vector<std::string> calls = run_planned(dir, c, failed, acted, ignored).calls;
      std::string what = "call " + std::to_string(f) + " (" + acted[f - 1] + ") failed";
      sweep_cuts(c, failed, calls, f + 1, what, top_names, counts);
      for (std::size_t t : take_back_calls(calls, f)) {
        ScratchDirectory again;
        lay_out_reference_tree(again, shape);
        Plan both = failed;
        both.also_fail = t;
        std::vector<std::string> then = run_planned(again, c, both, acted, ignored).calls;
        sweep_cuts(c, both, then, t + 1, what + ", then call " + std::to_string(t) + " (" + calls[t - 1] + ")",
                   top_names, counts);
      }
    }
  }
  if (c.sweep == Sweep::mailer_then_cut) {
    std::map<std::string, std::size_t> seen;
    for (std::size_t j = 1; j <= reference.size(); ++j) {
      std::size_t nth = ++seen[reference[j - 1]];
      if (!mailer_point(reference[j - 1]) || inside_a_rows_write(reference[j - 1], *c.doing)) continue;
      Plan plan{.act = std::pair(reference[j - 1], nth)};
      ScratchDirectory dir;
      lay_out_reference_tree(dir, shape);
      BesideTheRun mailer;
      std::vector<std::string> calls = run_planned(dir, c, plan, reference, mailer).calls;
      sweep_cuts(c, plan, calls, j, "the mailer " + mailer_doings()[*c.doing].name + " before call " +
                 std::to_string(j) + " (" + reference[j - 1] + ")", top_names, counts);
    }
  }

  std::string kinds;
  for (const auto& [kind, n] : counts.kinds) kinds += ", " + std::to_string(n) + " " + kind;
  std::cout << "power cut sweep, " << c.name << ": " << counts.calls << " cut calls, " << counts.points
            << " points with files of their own, " << counts.runs << " runs, " << counts.wrong << " wrong images"
            << kinds << ", " << counts.plans_cut_short << " plans cut short\n";
  for (const std::string& example : counts.examples) std::cout << "  " << example << "\n";
  EXPECT_EQ(counts.wrong, 0u);
  // The record's name and the plan are flushed at once, and either may
  // reach the disk first: the cuts between the record's making and the
  // return of those flushes leave its name with part of the plan, or
  // none of it.
  if (c.sweep == Sweep::cut_anywhere) {
    EXPECT_GT(counts.plans_cut_short, 0u) << "no cut left a plan cut short";
  }
}

// Every case: each shape in each mode, and the mailer's acts.
std::vector<SweepCase> sweep_cases() {
  std::vector<SweepCase> cases;
  const char* torn = "_torn_writes";
  const char* journalled = "_names_and_cuts_kept";
  for (std::size_t s = 0; s < queue_shapes().size(); ++s) {
    std::string shape = test_name_of(queue_shapes()[s]);
    cases.push_back({"cut_anywhere_" + shape, Sweep::cut_anywhere, s});
    cases.push_back({"cut_anywhere_" + shape + torn, Sweep::cut_anywhere, s, Unflushed::first_half_kept});
    cases.push_back({"cut_anywhere_" + shape + journalled, Sweep::cut_anywhere, s, Unflushed::names_and_cuts_kept});
    cases.push_back({"failed_call_then_cut_" + shape, Sweep::failed_call_then_cut, s});
    cases.push_back({"failed_flush_put_down_then_cut_" + shape, Sweep::failed_call_then_cut, s, Unflushed::lost,
                     FailedFlush::put_down_everything});
  }
  for (const char* kept : {torn, journalled})
    cases.push_back({std::string("failed_call_then_cut_") + test_name_of(queue_shapes()[0]) + kept,
                     Sweep::failed_call_then_cut, 0, kept == torn ? Unflushed::first_half_kept : Unflushed::names_and_cuts_kept});
  for (std::size_t d = 0; d < mailer_doings().size(); ++d)
    cases.push_back({"mailer_" + test_name_of({mailer_doings()[d].name, "", ""}) + "_then_cut", Sweep::mailer_then_cut,
                     0, Unflushed::lost, FailedFlush::put_down_nothing, d});
  cases.push_back({"mailer_appends_a_line_then_failed_call_then_cut", Sweep::mailer_then_failed_call_then_cut, 0,
                   Unflushed::lost, FailedFlush::put_down_nothing, 0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, PowerCutSweep, ::testing::ValuesIn(sweep_cases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace zandrell::testing
