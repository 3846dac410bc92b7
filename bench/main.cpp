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
#include "report.h"
#include "result_check.h"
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

// A figure per size, for the program's runs (false) and the floor's (true).
using SizeAndFloor = std::pair<std::size_t, bool>;

struct Series {
  std::vector<zb::ChildCost> runs;
  zb::ExpectedRun expected;
};

// The sizes and, after each, its floor when the floor is measured.
template <typename Each>
void for_each_run(const zb::Options& options, Each each) {
  for (std::size_t size : options.sizes)
    for (bool floor : {false, true}) {
      if (floor && !options.floor) break;
      each(size, floor);
    }
}

// Rounds: each round runs every size once, the program and then the
// floor, each on a fresh tree. A disk whose speed drifts over the minutes
// of a benchmark then weighs on every size alike, not on the last one.
std::map<SizeAndFloor, Series> timed_rounds(Bench& bench, const std::string& program) {
  const zb::Options& options = bench.options;
  std::map<SizeAndFloor, Series> series;
  for (std::size_t k = 1; k <= options.repeat; ++k)
    for_each_run(options, [&](std::size_t size, bool floor) {
      Series& s = series[{size, floor}];
      s.expected = bench.on_fresh_tree(size, zb::Mix::mixed, [&](const fs::path& tree, const zb::ExpectedRun& planned) {
        if (floor)
          s.runs.push_back(zb::run_forked([&] { return zb::floor_run(tree, planned); }, tree));
        else
          s.runs.push_back(zb::run_child({program}, tree));
        return s.runs.back().exit_code;
      });
      std::string label = std::string(floor ? "floor" : "") + (options.repeat > 1 ? "#" + std::to_string(k) : "");
      std::cout << zb::timing_line(size, s.expected.taken.size(), s.expected.attached_files, label, s.runs.back())
                << std::endl;
    });
  return series;
}

// The median of every series, shown when there is more than one run to a
// size, each floor followed by the program's cost above it.
std::map<SizeAndFloor, zb::ChildCost> medians_of(const zb::Options& options,
                                                 const std::map<SizeAndFloor, Series>& series) {
  std::map<SizeAndFloor, zb::ChildCost> medians;
  bool shown = options.repeat > 1 || options.floor;
  if (shown) std::cout << "\n" << zb::timing_header() << "\n";
  for_each_run(options, [&](std::size_t size, bool floor) {
    const Series& s = series.at({size, floor});
    zb::ChildCost middle = medians[{size, floor}] = zb::median(s.runs);
    std::string label = std::string(floor ? "floor" : "") + (options.repeat > 1 ? " median" : "");
    if (shown) std::cout << zb::timing_line(size, s.expected.taken.size(), s.expected.attached_files, label, middle) << "\n";
    if (!floor) return;
    const zb::ChildCost& program_cost = medians[{size, false}];
    std::cout << std::string(20, ' ') << "program - floor"
              << zb::fixed(program_cost.wall_seconds - middle.wall_seconds, 3, 8)
              << zb::fixed(program_cost.user_seconds - middle.user_seconds, 3, 9)
              << zb::fixed(program_cost.system_seconds - middle.system_seconds, 3, 9) << "\n";
  });
  std::cout << std::flush;
  return medians;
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

// Each figure the benchmark expects beside its limit.
void show_expectations(const zb::Options& options, std::map<SizeAndFloor, zb::ChildCost>& medians,
                       std::map<zb::Mix, double>& calls_per_message) {
  std::cout << "\nExpectations\n";
  auto ratio = [&](bool floor) {
    return medians[{100000, floor}].wall_seconds / medians[{10000, floor}].wall_seconds;
  };
  if (medians.count({10000, false}) && medians.count({100000, false})) {
    std::cout << zb::expectation_line("wall time 100,000 / 10,000", ratio(false), 11, "x");
    if (medians.count({10000, true}) && medians.count({100000, true}))
      std::cout << " (the floor's own: " << zb::fixed(ratio(true), 2, 0) << "x)";
    std::cout << "\n";
  }
  std::size_t largest = options.sizes.empty() ? 0 : *std::max_element(options.sizes.begin(), options.sizes.end());
  if (largest)
    std::cout << zb::expectation_line("peak RSS at " + zb::grouped(largest), medians[{largest, false}].peak_rss_mib, 64,
                                      " MiB")
              << "\n";
  if (calls_per_message.count(zb::Mix::skipped_only))
    std::cout << zb::expectation_line("calls per skipped message at " + zb::grouped(largest),
                                      calls_per_message[zb::Mix::skipped_only], 6, "") << "\n"
              << zb::expectation_line("calls per taken message, one file, at " + zb::grouped(largest),
                                      calls_per_message[zb::Mix::taken_one_file], 10, "") << "\n";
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
            << "            ~10 % TIC attaches (a ZIP and a TIC of 1-6 KB), ~20 % skipped\n\n"
            << zb::timing_header() << std::endl;
  std::map<SizeAndFloor, zb::ChildCost> medians = medians_of(options, timed_rounds(bench, program));
  std::map<zb::Mix, double> calls_per_message = counted_calls(bench, program);
  show_expectations(options, medians, calls_per_message);

  if (!options.keep) fs::remove_all(bench.root);
  if (bench.wrong) std::cout << "\nA run did not do its whole job: the figures above do not count.\n";
  return bench.wrong ? 1 : 0;
}
