#pragma once
// The program against the reference floor (floor.c, with its tree
// generator gen.py) in its forms: deletes in turn, from 32 threads, from
// 32 threads in the messages' natural order, and from 32 threads
// letter-safe (rename, check, unlink). Each round runs the program and
// every form once, each on a fresh tree, so that the ratios are taken
// pair by pair; then, unless calls are not counted, one run of each under
// strace -f -c gives the calls per taken message.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "reference_tree.h"

namespace zandrell::bench {

struct ReferenceRuns {
  std::filesystem::path reference;  // holds floor.c and gen.py
  std::vector<std::size_t> sizes;
  std::size_t pairs = 5;
  TreeOrder order = TreeOrder::created;
  bool calls = true;
  std::vector<std::size_t> program_threads;  // ZANDRELL_BATCH_THREADS of each program series; empty: the default
};

// Runs the comparison below `root` and prints it. False when a run did
// not do its job (the figures then do not count). Prints why and returns
// true when the reference cannot be found or built.
bool compare_with_reference_floor(const ReferenceRuns& runs, const std::filesystem::path& root,
                                  const std::string& program);

}  // namespace zandrell::bench
