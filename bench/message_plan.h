#pragma once
// One stored message of the benchmark's netmail tree, and what a correct
// run makes of it.

#include <cstdint>
#include <string>
#include <vector>

namespace zandrell::bench {

// Which messages a tree holds.
enum class Mix {
  mixed,           // ~70 % local attaches, ~10 % TIC attaches, ~20 % skipped
  skipped_only,    // ordinary netmail, sent attaches, non-local attaches
  taken_one_file,  // local attaches of one ordinary file each
};

// A small deterministic generator: the same tree for the same size, on
// every machine and with every standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // A number from 0 to n - 1.
  std::uint32_t below(std::uint32_t n);

 private:
  std::uint64_t state_;
};

// A TIC file that has to be in the attach source directory.
struct TicSource {
  std::string name;  // 8.3, upper case
  std::size_t size = 0;
};

struct PlannedMessage {
  std::string name;   // "123.MSG"
  std::string bytes;  // the whole stored message
  bool taken = false;
  // When taken: the queue file it goes to and its entry lines (CR LF each),
  // in the order they must follow each other there.
  std::string queue_name;
  std::string entry_lines;
  std::size_t attached_files = 0;
  std::vector<TicSource> tic_sources;
};

// The configuration the plans are made for: queue in QUEUE\, TIC files
// copied from TICIN\ to TICOUT\, default zone 2, main address 2:240/1.
inline constexpr char tic_target_dir[] = "TICOUT\\";

// Message `number` (from 1) of a tree of the given mix.
PlannedMessage plan_message(std::size_t number, Mix mix, Random& random);

}  // namespace zandrell::bench
