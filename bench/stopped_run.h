#pragma once
// The tree a run killed half way through its deletes leaves: the start of
// a recovery run (--recovery), which finishes that run's commit.

#include <filesystem>
#include <string>

#include "netmail_tree.h"

namespace zandrell::bench {

// Runs `program` on `tree` under `strace`, killed at the delete of the
// middle one of the taken messages, and puts its log aside (ZANDRELL.OLD),
// so that the log then holds the recovery run's lines only. The deletes
// run on one thread (ZANDRELL_BATCH_THREADS=1), where strace counts them
// exactly. `expected` becomes what the recovery run must leave: the fresh
// run's files, exit 0, its own few log lines. False when the run did not
// leave a committed record.
bool stop_half_way_through_deletes(const std::string& strace, const std::string& program,
                                   const std::filesystem::path& tree, ExpectedRun& expected);

}  // namespace zandrell::bench
