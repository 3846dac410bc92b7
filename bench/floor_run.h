#pragma once
// The file system's share of a run: the same job done with the fewest
// system calls that give the same result and the same durability.

#include <filesystem>

#include "netmail_tree.h"

namespace zandrell::bench {

// Does what a correct run does to the tree below `root`, knowing from
// `expected` which messages are taken: one directory listing, each stored
// message read once, each TIC file copied through a flushed temporary
// file, each queue file opened once, written once and flushed, both
// output directories flushed, the taken messages deleted, and one log
// write and one screen write per report line. Returns the exit code a
// correct run gives. Runs in the calling process; meant for a child.
int floor_run(const std::filesystem::path& root, const ExpectedRun& expected);

}  // namespace zandrell::bench
