#pragma once
// The benchmark's command line.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zandrell::bench {

extern const char usage[];

struct Options {
  std::string program = ZANDRELL_PROGRAM;  // the zandrell built with the benchmark
  std::vector<std::size_t> sizes = {1000, 10000, 100000};
  std::size_t repeat = 1;
  std::filesystem::path work_dir = ".";
  std::string calls = "all";  // all, mix or none
  bool keep = false;
  bool floor = true;
  bool phases = true;
  bool recovery = false;
  // Each a series of the program's runs with ZANDRELL_BATCH_THREADS set to
  // it; empty: one series with the program's own default.
  std::vector<std::size_t> threads;
  // The reference floor (reference_floor.h): where floor.c and gen.py are,
  // its sizes and rounds, the order of its trees; off, or the only part.
  std::filesystem::path reference = "../shared/bench";
  std::vector<std::size_t> reference_sizes = {20, 1000};
  std::size_t pairs = 5;
  bool shuffled = false;
  bool with_reference = true;
  bool reference_only = false;
};

// The options of `argv`; nullopt when they are not understood.
std::optional<Options> parse_options(int argc, char** argv);

}  // namespace zandrell::bench
