/*
 * Times the program against several settings of one floor binary, on trees that are built afresh
 * for every run. For each size it runs rounds in which every series has one turn, then, when
 * strace is wanted and found, one further run per series to count system calls. From the stored
 * costs it prints the spread of each series, the ratios taken round by round and, after the last
 * size, a table of medians. The result is false when a run fails, takes no message or takes
 * another number than the run of its series before it.
 */
#include "reference_floor.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "child_process.h"
#include "report.h"
#include "syscall_count.h"

namespace zandrell::bench {
namespace fs = std::filesystem;

namespace {

// One way of running the program or the floor, with its results for one size. The index into runs
// is the round, so equal indexes in two series form a pair.
struct Series {
  std::string name;
  std::vector<std::string> environment;
  bool floor = false;
  std::vector<ChildCost> runs;
  // From the latest run; 0 until the first one has finished, which tells the check that there is
  // nothing to compare with yet.
  std::size_t taken = 0;
  double calls_per_taken = 0;
};

// The program's series come first and the floors follow in the order of the summary table's
// columns. The one-thread floor must stay the first of them, because the calls and memory columns
// compare with it. With program threads 1 and 4 there are six series.
std::vector<Series> series_of(const ReferenceRuns& runs) {
  std::vector<Series> all;
  auto add = [&all](std::string name, std::vector<std::string> environment, bool floor) {
    all.emplace_back();
    all.back().name = std::move(name);
    all.back().environment = std::move(environment);
    all.back().floor = floor;
  };
  if (runs.program_threads.empty()) add("run", {}, false);
  for (std::size_t t : runs.program_threads)
    add("run t" + std::to_string(t), {"ZANDRELL_BATCH_THREADS=" + std::to_string(t)}, false);
  add("floor", {"FLOOR_THREADS=1"}, true);
  add("floor t32", {"FLOOR_THREADS=32"}, true);
  add("t32 natural", {"FLOOR_THREADS=32", "FLOOR_ORDER=natural"}, true);
  add("t32 safe", {"FLOOR_THREADS=32", "FLOOR_DEL=safe"}, true);
  return all;
}

// The program gets no arguments and finds its tree through the working directory that run_child
// sets; the floor is handed each place by its full path.
std::vector<std::string> argv_of(const Series& s, const std::string& program, const std::string& floor,
                                 const fs::path& tree) {
  if (!s.floor) return {program};
  auto dir = [&](const char* name) { return (tree / name).string() + "/"; };
  return {floor, dir("netmail"), dir("queue"), (tree / "ZANDRELL.LOG").string(), dir("src"), dir("tgt")};
}

struct Spread {
  double min = 0, median = 0, max = 0;
};
// Takes a copy, so sorting leaves the caller's values in round order. There must be at least one
// value.
Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // An even count gives the lower of the two middle values: 1, 2, 3, 4 has index (4 - 1) / 2 = 1
  // and so the median 2.
  return {values.front(), values[(values.size() - 1) / 2], values.back()};
}
std::string spread_text(const Spread& s, int decimals) {
  return fixed(s.median, decimals, 0) + " (" + fixed(s.min, decimals, 0) + "-" + fixed(s.max, decimals, 0) + ")";
}

}  // namespace

bool compare_with_reference_floor(const ReferenceRuns& runs, const fs::path& root, const std::string& program) {
  std::string floor = build_reference_floor(runs.reference, root);
  if (floor.empty()) {
    std::cout << "\nreference floor not compared: no floor.c and gen.py that build in " << runs.reference.string()
              << " (--reference DIR)\n";
    // A floor that cannot be built is no wrong result of the program, so main's verdict stays as
    // it was.
    return true;
  }
  // Empty when counting is switched off as well as when strace is not found; both skip the
  // counting runs and print "-".
  const std::string strace = runs.calls ? find_in_path("strace") : "";
  bool right = true;
  std::cout << "\nAgainst the reference floor (" << fs::absolute(runs.reference).lexically_normal().string()
            << "; trees from gen.py DIR N 7, netmail "
            << (runs.order == TreeOrder::shuffled ? "copied in shuffled order" : "in creation order") << ")\n"
            << runs.pairs << " rounds, each the program and every floor once on a fresh tree; wall, user and system s"
            << " and peak MiB as min / median / max\n";
  std::vector<std::string> summary;
  for (std::size_t size : runs.sizes) {
    // Made anew for each size, since the number of messages taken is only comparable within one.
    std::vector<Series> all = series_of(runs);
    fs::path tree = root / "reference-tree";
    // A run deletes the messages it takes, so each needs its own tree. The messages taken are the
    // stored ones before the run less those after it.
    auto on_fresh_tree = [&](Series& s, const std::vector<std::string>& argv) {
      make_reference_tree(runs.reference, tree, size, runs.order);
      std::size_t before = stored_messages(tree);
      ChildCost cost = run_child(argv, tree, s.environment);
      std::size_t taken = before - stored_messages(tree);
      // If the first run of a series took 700 messages, a later one that takes 699 is reported.
      // The rounds go on after a wrong result and its cost is still stored.
      if (cost.exit_code != 0 || (s.taken != 0 && taken != s.taken) || taken == 0) {
        std::cout << "  WRONG RESULT: " << s.name << " at " << grouped(size) << " exited " << cost.exit_code
                  << ", took " << taken << " messages\n";
        right = false;
      }
      s.taken = taken;
      fs::remove_all(tree);
      return cost;
    };
    // The series take turns within a round, so a slow spell of the disk weighs on both sides of a
    // ratio.
    for (std::size_t k = 0; k < runs.pairs; ++k)
      for (Series& s : all) s.runs.push_back(on_fresh_tree(s, argv_of(s, program, floor, tree)));
    if (!strace.empty())
      for (Series& s : all) {
        // Lies beside the tree, not in it, because the tree is removed before the summary is read.
        fs::path summary_file = root / "reference-strace.txt";
        std::vector<std::string> argv = {strace, "-f", "-c", "-o", summary_file.string(), "--"};
        for (const std::string& word : argv_of(s, program, floor, tree)) argv.push_back(word);
        // The cost is dropped, which keeps the slowdown from tracing out of the timings, but exit
        // code and messages taken are checked as usual. This also sets s.taken for the division
        // below: 1,200 calls for 150 messages give 8.0.
        on_fresh_tree(s, argv);
        std::ifstream in(summary_file);
        std::stringstream text;
        text << in.rdbuf();
        s.calls_per_taken = static_cast<double>(parse_strace_summary(text.str()).total) / static_cast<double>(s.taken);
      }

    std::cout << "\n" << grouped(size) << " messages, " << grouped(all.front().taken) << " taken\n"
              << "  series        wall s                  user s                  sys s                   peak MiB"
              << "          calls/taken\n";
    for (const Series& s : all) {
      // The member pointer picks the figure to show. Text shorter than 24 characters is padded to
      // that width, and longer text still gets one space.
      auto column = [&](double ChildCost::*field, int decimals) {
        std::vector<double> values;
        for (const ChildCost& c : s.runs) values.push_back(c.*field);
        std::string text = spread_text(spread(values), decimals);
        return text + std::string(text.size() < 24 ? 24 - text.size() : 1, ' ');
      };
      std::cout << "  " << s.name << std::string(14 - std::min<std::size_t>(13, s.name.size()), ' ')
                << column(&ChildCost::wall_seconds, 3) << column(&ChildCost::user_seconds, 3)
                << column(&ChildCost::system_seconds, 3) << column(&ChildCost::peak_rss_mib, 1)
                << (strace.empty() ? "-" : fixed(s.calls_per_taken, 1, 0)) << "\n";
    }
    // Pair by pair: each program run over the floor runs of its round.
    for (const Series& p : all) {
      if (p.floor) continue;
      std::string row = "| " + grouped(size) + (runs.program_threads.empty() ? "" : " " + p.name);
      std::cout << "  " << p.name << " / floor, pair by pair, median (min-max):";
      const Series* first_floor = nullptr;
      for (const Series& f : all) {
        if (!f.floor) continue;
        if (!first_floor) first_floor = &f;
        std::vector<double> ratios;
        // Divided within the round before the median is taken. Program times 2, 3, 9 against floor
        // times 4, 3, 10 give 0.50, 1.00, 0.90 and the median 0.90, where dividing the medians
        // would give 0.75.
        for (std::size_t k = 0; k < runs.pairs; ++k) ratios.push_back(p.runs[k].wall_seconds / f.runs[k].wall_seconds);
        std::string text = spread_text(spread(ratios), 2);
        std::cout << "  " << f.name << " " << text;
        row += " | " + text;
      }
      std::cout << "\n";
      std::vector<double> mine, theirs;
      for (std::size_t k = 0; k < runs.pairs; ++k) {
        mine.push_back(p.runs[k].peak_rss_mib);
        // first_floor is set by now, because series_of adds the floors whatever the options are.
        theirs.push_back(first_floor->runs[k].peak_rss_mib);
      }
      row += " | " + (strace.empty() ? std::string("-") : fixed(p.calls_per_taken, 1, 0) + " / " + fixed(first_floor->calls_per_taken, 1, 0));
      row += " | " + fixed(spread(mine).median, 1, 0) + " / " + fixed(spread(theirs).median, 1, 0) + " MiB |";
      // Kept until all sizes are done, so that the table comes out in one piece.
      summary.push_back(row);
    }
    std::cout << std::flush;
  }
  // The four ratio columns are fixed text, while the rows get one ratio per floor series; a floor
  // added in series_of needs a column here too.
  std::cout << "\n| messages | run / floor | run / floor t32 | run / t32 natural | run / t32 safe"
            << " | calls per taken message (run / floor) | peak memory (run / floor) |\n|---|---|---|---|---|---|---|\n";
  for (const std::string& row : summary) std::cout << row << "\n";
  return right;
}

}  // namespace zandrell::bench
