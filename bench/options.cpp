#include "options.h"

#include <algorithm>
#include <stdexcept>

namespace zandrell::bench {

const char usage[] =
    "usage: zandrell_bench [--program PATH] [--sizes N,N,...] [--repeat K] [--work-dir DIR]\n"
    "                      [--calls all|mix|none] [--threads N,N,...] [--no-phases] [--no-floor] [--recovery]\n"
    "                      [--keep] [--reference DIR] [--reference-sizes N,N,...] [--pairs K] [--shuffled]\n"
    "                      [--no-reference] [--reference-only]\n"
    "  --sizes     message counts to run (default 1000,10000,100000)\n"
    "  --repeat    timed runs per size; the median of each figure is shown (default 1)\n"
    "  --work-dir  where the trees are built, on the disk to measure (default: .)\n"
    "  --calls     count system calls with strace for the mixed tree and the\n"
    "              skipped-only and taken-one-file trees (all), the mixed tree only, or not\n"
    "  --threads   one series of program runs per number, the threads a batch of\n"
    "              flushes or deletes may use (ZANDRELL_BATCH_THREADS; default: the program's)\n"
    "  --no-phases skip the runs under strace that time the phases of each size\n"
    "  --no-floor  skip the floor runs: the same job done by the benchmark itself with\n"
    "              the fewest system calls, one call after another, which shows the\n"
    "              file system's share\n"
    "  --recovery  also time, for each size, a run that finishes the commit of a run\n"
    "              killed half way through its deletes (killed by strace: untimed)\n"
    "  --keep      leave the trees in place\n"
    "  --reference       the directory of the reference floor, floor.c and its tree\n"
    "                    generator gen.py (default ../shared/bench): the program against\n"
    "                    the floor deleting in turn, from 32 threads, from 32 threads in\n"
    "                    natural order and from 32 threads letter-safe, in rounds\n"
    "  --reference-sizes its message counts (default 20,1000; the long run:\n"
    "                    20,1000,10000,100000)\n"
    "  --pairs           its rounds, the ratios taken pair by pair (default 5)\n"
    "  --shuffled        its trees' netmail copied in shuffled order\n"
    "  --no-reference    skip it; --reference-only: run only it\n";

namespace {

// "1,4,8" as numbers; throws when one is not a number.
std::vector<std::size_t> numbers(std::string_view rest) {
  std::vector<std::size_t> values;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    values.push_back(std::stoul(std::string(rest.substr(0, comma))));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return values;
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    try {
      bool has_value = i + 1 < argc;
      if (word == "--keep") options.keep = true;
      else if (word == "--no-floor") options.floor = false;
      else if (word == "--no-phases") options.phases = false;
      else if (word == "--recovery") options.recovery = true;
      else if (word == "--shuffled") options.shuffled = true;
      else if (word == "--no-reference") options.with_reference = false;
      else if (word == "--reference-only") options.reference_only = true;
      else if (word == "--reference" && has_value) options.reference = argv[++i];
      else if (word == "--reference-sizes" && has_value) options.reference_sizes = numbers(argv[++i]);
      else if (word == "--pairs" && has_value) options.pairs = std::max<std::size_t>(1, std::stoul(argv[++i]));
      else if (word == "--program" && has_value) options.program = argv[++i];
      else if (word == "--repeat" && has_value) options.repeat = std::max<std::size_t>(1, std::stoul(argv[++i]));
      else if (word == "--work-dir" && has_value) options.work_dir = argv[++i];
      else if (word == "--calls" && has_value) options.calls = argv[++i];
      else if (word == "--sizes" && has_value) options.sizes = numbers(argv[++i]);
      else if (word == "--threads" && has_value) options.threads = numbers(argv[++i]);
      else return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;  // a number that is not one
    }
  }
  if (options.calls != "all" && options.calls != "mix" && options.calls != "none") return std::nullopt;
  if (std::find(options.sizes.begin(), options.sizes.end(), 0) != options.sizes.end()) return std::nullopt;
  if (std::find(options.reference_sizes.begin(), options.reference_sizes.end(), 0) != options.reference_sizes.end())
    return std::nullopt;
  if (std::find(options.threads.begin(), options.threads.end(), 0) != options.threads.end()) return std::nullopt;
  // The generator runs in the tree's parent, so a relative place is taken from here.
  options.reference = std::filesystem::absolute(options.reference);
  return options;
}

}  // namespace zandrell::bench
