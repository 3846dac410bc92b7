#pragma once
// A whole benchmark tree: ZANDRELL.CFG, the netmail directory, the TIC
// sources and an empty queue, and what a correct run leaves behind.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "message_plan.h"

namespace zandrell::bench {

struct ExpectedRun {
  int exit_code = 0;
  std::size_t messages = 0;
  std::vector<std::string> taken;                                  // must be gone from NETMAIL
  std::vector<std::pair<std::string, std::uint64_t>> kept;         // must stay, with their size
  std::map<std::string, std::string> queue_files;                  // name in QUEUE -> exact bytes
  std::vector<std::pair<std::string, std::uint64_t>> tic_copies;   // name in TICOUT, size
  std::size_t attached_files = 0;
  std::size_t log_lines = 0;
};

// Writes a tree of `count` stored messages of `mix` below `root` (which
// must exist and be empty), then flushes the file system and waits for
// the disks to fall quiet, so that the run does not share the disk with
// the tree's write-back.
ExpectedRun write_netmail_tree(const std::filesystem::path& root, std::size_t count, Mix mix);

}  // namespace zandrell::bench
