// The whole-run benchmark: builds netmail trees of growing size, runs the
// real program on each and reports its cost, after checking that it did
// its whole job. See tools/run-bench for the one command that runs it.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "child_process.h"
#include "floor_run.h"
#include "netmail_tree.h"
#include "options.h"
#include "phase_times.h"
#include "reference_floor.h"
#include "report.h"
#include "result_check.h"
#include "stopped_run.h"
#include "syscall_count.h"

namespace zb = zandrell::bench;
namespace fs = std::filesystem;

namespace {

struct Bench {
  zb::Options options;
  fs::path root;
  bool wrong = false;

  // Builds a fresh tree, lets `run` loose on it, checks the result.
  template <typename Run>
  zb::ExpectedRun on_fresh_tree(std::size_t size, zb::Mix mix, Run run) {
    fs::path tree = root / "tree";
    fs::create_directory(tree);
    progress("building " + zb::grouped(size) + " messages...");
    zb::ExpectedRun expected = zb::write_netmail_tree(tree, size, mix);
    progress("running on " + zb::grouped(size) + " messages...");
    int exit_code = run(tree, expected);
    for (const std::string& problem : zb::check_result(tree, expected, exit_code)) {
      std::cout << "  WRONG RESULT: " << problem << "\n";
      wrong = true;
    }
    if (options.keep) fs::rename(tree, root / ("tree-" + std::to_string(size) + "-" + std::to_string(serial++)));
    else fs::remove_all(tree);
    progress("");
    return expected;
  }
  int serial = 0;

  // A line on a terminal that says what is going on, overwritten by the next.
  static void progress(const std::string& text) {
    if (::isatty(2)) std::cerr << "\r  " << text << std::string(40 - std::min<std::size_t>(40, text.size()), ' ') << "\r" << std::flush;
  }
};

// One series of timed runs: a size, and the program under a thread
// setting (0: the program's own default) or the floor, or the program
// finishing the commit of a run killed half way through its deletes.
struct RunKind {
  std::size_t size = 0;
  std::size_t threads = 0;
  bool floor = false;
  bool recovering = false;
  auto operator<=>(const RunKind&) const = default;
};

struct Series {
  std::vector<zb::ChildCost> runs;
  zb::ExpectedRun expected;
};

// The program's thread settings: one series each.
std::vector<std::size_t> thread_settings(const zb::Options& options) {
  return options.threads.empty() ? std::vector<std::size_t>{0} : options.threads;
}

// The environment a run of the program gets for its thread setting.
std::vector<std::string> environment_of(std::size_t threads) {
  if (threads == 0) return {};
  return {"ZANDRELL_BATCH_THREADS=" + std::to_string(threads)};
}

std::string label_of(const RunKind& kind) {
  if (kind.floor) return "floor";
  if (kind.recovering) return "recovery";
  return kind.threads ? "t" + std::to_string(kind.threads) : "";
}

// The sizes and, for each, the program's series and then the floor's
// when the floor is measured.
template <typename Each>
void for_each_run(const zb::Options& options, Each each) {
  for (std::size_t size : options.sizes) {
    for (std::size_t threads : thread_settings(options)) each(RunKind{size, threads, false});
    if (options.recovery) each(RunKind{size, thread_settings(options).front(), false, true});
    if (options.floor) each(RunKind{size, 0, true});
  }
}

// Rounds: each round runs every size once, the program and then the
// floor, each on a fresh tree. A disk whose speed drifts over the minutes
// of a benchmark then weighs on every size alike, not on the last one.
std::map<RunKind, Series> timed_rounds(Bench& bench, const std::string& program) {
  const zb::Options& options = bench.options;
  std::map<RunKind, Series> series;
  const std::string strace = options.recovery ? zb::find_in_path("strace") : "";
  for (std::size_t k = 1; k <= options.repeat; ++k)
    for_each_run(options, [&](const RunKind& kind) {
      Series& s = series[kind];
      s.expected = bench.on_fresh_tree(kind.size, zb::Mix::mixed, [&](const fs::path& tree, zb::ExpectedRun& planned) {
        if (kind.recovering && !zb::stop_half_way_through_deletes(strace, program, tree, planned)) {
          std::cout << "  the run to be killed left no committed record\n";
          bench.wrong = true;
        }
        if (kind.floor)
          s.runs.push_back(zb::run_forked([&] { return zb::floor_run(tree, planned); }, tree));
        else
          s.runs.push_back(zb::run_child({program}, tree, environment_of(kind.threads)));
        return s.runs.back().exit_code;
      });
      std::string label = label_of(kind) + (options.repeat > 1 ? "#" + std::to_string(k) : "");
      std::cout << zb::timing_line(kind.size, s.expected.taken.size(), s.expected.attached_files, label, s.runs.back())
                << std::endl;
    });
  return series;
}

// The median of every series, shown when there is more than one run to a
// size, each floor followed by the program's cost above it and its ratio
// to it.
std::map<RunKind, zb::ChildCost> medians_of(const zb::Options& options, const std::map<RunKind, Series>& series) {
  std::map<RunKind, zb::ChildCost> medians;
  bool shown = options.repeat > 1 || options.floor || options.recovery;
  if (shown) std::cout << "\n" << zb::timing_header() << "\n";
  for_each_run(options, [&](const RunKind& kind) {
    const Series& s = series.at(kind);
    zb::ChildCost middle = medians[kind] = zb::median(s.runs);
    std::string label = label_of(kind) + (options.repeat > 1 ? " median" : "");
    if (shown) std::cout << zb::timing_line(kind.size, s.expected.taken.size(), s.expected.attached_files, label, middle) << "\n";
    if (kind.recovering) {
      const zb::ChildCost& fresh = medians[{kind.size, kind.threads, false}];
      std::cout << std::string(10, ' ') << "     recovery / fresh run's wall time "
                << zb::fixed(middle.wall_seconds / fresh.wall_seconds, 2, 0) << "\n";
    }
    if (!kind.floor) return;
    for (std::size_t threads : thread_settings(options)) {
      const zb::ChildCost& program_cost = medians[{kind.size, threads, false}];
      std::string name = "program" + (threads ? " t" + std::to_string(threads) : std::string());
      std::cout << std::string(10, ' ') << std::string(14 - std::min<std::size_t>(14, name.size()), ' ') << name
                << " - floor" << zb::fixed(program_cost.wall_seconds - middle.wall_seconds, 3, 8)
                << zb::fixed(program_cost.user_seconds - middle.user_seconds, 3, 9)
                << zb::fixed(program_cost.system_seconds - middle.system_seconds, 3, 9) << "   wall / floor "
                << zb::fixed(program_cost.wall_seconds / middle.wall_seconds, 2, 0) << "\n";
    }
  });
  std::cout << std::flush;
  return medians;
}

// Where the wall time of each size goes, from separate runs under strace
// (phase_times.h says how).
void timed_phases(Bench& bench, const std::string& program) {
  const zb::Options& options = bench.options;
  if (!options.phases) return;
  std::string strace = zb::find_in_path("strace");
  if (strace.empty()) {
    std::cout << "\nstrace not found: phases not timed\n";
    return;
  }
  std::cout << "\nPhases (strace -f -ttt -T -y --seccomp-bpf on execve, getdents64, fsync, unlink and exit_group only;\n"
            << "separate runs, not timed; the share is of the traced run's wall time; the time in the calls is\n"
            << "added up over all threads)\n";
  for (std::size_t size : options.sizes)
    for (std::size_t threads : thread_settings(options)) {
      zb::PhaseTimes times;
      bench.on_fresh_tree(size, zb::Mix::mixed, [&](const fs::path& tree, const zb::ExpectedRun&) {
        times = zb::time_phases(strace, {program}, environment_of(threads), tree, bench.root / "phases.txt");
        return times.cost.exit_code;
      });
      std::cout << zb::phases_lines(size, label_of({size, threads, false}), times) << std::flush;
    }
}

// The system calls of separate, untimed runs under strace; the calls per
// message of each mix at the largest size.
std::map<zb::Mix, double> counted_calls(Bench& bench, const std::string& program) {
  const zb::Options& options = bench.options;
  std::map<zb::Mix, double> calls_per_message;
  if (options.calls == "none") return calls_per_message;
  std::string strace = zb::find_in_path("strace");
  if (strace.empty()) {
    std::cout << "\nstrace not found: system calls not counted\n";
    return calls_per_message;
  }
  std::cout << "\nSystem calls (strace -f -c, separate runs, not timed)\n" << zb::calls_header() << "\n";
  std::vector<std::pair<zb::Mix, std::string>> mixes = {{zb::Mix::mixed, "mixed"}};
  if (options.calls == "all")
    mixes.insert(mixes.end(), {{zb::Mix::skipped_only, "skipped only"}, {zb::Mix::taken_one_file, "taken, one file"}});
  for (std::size_t size : options.sizes)
    for (const auto& [mix, name] : mixes) {
      zb::SyscallCount count;
      bench.on_fresh_tree(size, mix, [&](const fs::path& tree, const zb::ExpectedRun&) {
        count = zb::count_syscalls(strace, program, tree, bench.root / "strace.txt");
        return count.cost.exit_code;
      });
      std::cout << zb::calls_line(name, size, count) << std::endl;
      calls_per_message[mix] = static_cast<double>(count.total) / static_cast<double>(size);
    }
  return calls_per_message;
}

// Each figure the benchmark expects beside its limit: those of the
// program's first series.
void show_expectations(const zb::Options& options, std::map<RunKind, zb::ChildCost>& medians,
                       std::map<zb::Mix, double>& calls_per_message) {
  std::cout << "\nExpectations\n";
  std::size_t threads = thread_settings(options).front();
  auto wall = [&](std::size_t size, bool floor) { return medians[{size, floor ? 0 : threads, floor}].wall_seconds; };
  auto measured = [&](std::size_t size, bool floor) { return medians.count({size, floor ? 0 : threads, floor}) > 0; };
  for (std::size_t size : {std::size_t{10000}, std::size_t{100000}})
    if (measured(size, false) && measured(size, true))
      std::cout << zb::expectation_line("wall time / floor's at " + zb::grouped(size), wall(size, false) / wall(size, true),
                                        0.6, "", 1)
                << "\n";
  if (measured(10000, false) && measured(100000, false)) {
    std::cout << zb::expectation_line("wall time 100,000 / 10,000", wall(100000, false) / wall(10000, false), 11, "x");
    if (measured(10000, true) && measured(100000, true))
      std::cout << " (the floor's own: " << zb::fixed(wall(100000, true) / wall(10000, true), 2, 0) << "x)";
    std::cout << "\n";
  }
  if (options.recovery)
    for (std::size_t size : options.sizes)
      if (measured(size, false) && medians.count({size, threads, false, true}))
        std::cout << zb::expectation_line("recovery / fresh run's wall time at " + zb::grouped(size),
                                          medians[{size, threads, false, true}].wall_seconds / wall(size, false), 2, "", 2)
                  << "\n";
  std::size_t largest = options.sizes.empty() ? 0 : *std::max_element(options.sizes.begin(), options.sizes.end());
  if (largest)
    std::cout << zb::expectation_line("peak RSS at " + zb::grouped(largest), medians[{largest, threads, false}].peak_rss_mib,
                                      43.6, " MiB", 1)
              << "\n";
  if (calls_per_message.count(zb::Mix::skipped_only))
    std::cout << zb::expectation_line("calls per skipped message at " + zb::grouped(largest),
                                      calls_per_message[zb::Mix::skipped_only], 3.00, "", 2) << "\n"
              << zb::expectation_line("calls per taken message, one file, at " + zb::grouped(largest),
                                      calls_per_message[zb::Mix::taken_one_file], 9.03, "", 2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == zb::measure_word) return zb::measure_child_main(argv + 2);
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << zb::usage;
    return 0;
  }
  std::optional<zb::Options> parsed = zb::parse_options(argc, argv);
  if (!parsed) {
    std::cerr << zb::usage;
    return 2;
  }
  if (parsed->recovery && zb::find_in_path("strace").empty()) {
    std::cerr << "--recovery needs strace, which kills the run to be recovered\n";
    return 2;
  }
  Bench bench{*parsed, {}};
  const zb::Options& options = bench.options;
  std::string program = fs::absolute(options.program).string();
  std::string pattern = (fs::absolute(options.work_dir) / "zandrell-bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "cannot create a directory in " << options.work_dir << "\n";
    return 2;
  }
  bench.root = pattern;

  std::cout << "Zandrell benchmark: " << program << "\n"
            << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores; trees built in " << bench.root.parent_path().string()
            << "; screen to /dev/null; page cache warm, tree flushed with sync before each run\n"
            << "mixed tree: ~70 % local attaches (1-3 files, 200 destinations: crash, hold, immediate, points),\n"
            << "            ~10 % TIC attaches (a ZIP and a TIC of 1-6 KB), ~20 % skipped\n";
  if (!options.reference_only) {
    std::cout << "\n" << zb::timing_header() << std::endl;
    std::map<RunKind, zb::ChildCost> medians = medians_of(options, timed_rounds(bench, program));
    timed_phases(bench, program);
    std::map<zb::Mix, double> calls_per_message = counted_calls(bench, program);
    show_expectations(options, medians, calls_per_message);
  }
  if (options.with_reference || options.reference_only) {
    zb::ReferenceRuns runs{options.reference, options.reference_sizes, options.pairs,
                           options.shuffled ? zb::TreeOrder::shuffled : zb::TreeOrder::created, options.calls != "none",
                           options.threads};
    if (!zb::compare_with_reference_floor(runs, bench.root, program)) bench.wrong = true;
  }

  if (!options.keep) fs::remove_all(bench.root);
  if (bench.wrong) std::cout << "\nA run did not do its whole job: the figures above do not count.\n";
  return bench.wrong ? 1 : 0;
}
