#pragma once
// The figures of the benchmark as text.

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "phase_times.h"
#include "syscall_count.h"

namespace zandrell::bench {

// 100000 as "100,000".
std::string grouped(std::uint64_t n);
// A number with `decimals` places, right-aligned in `width`.
std::string fixed(double value, int decimals, int width);

// The median of each figure separately (the lower middle for an even count).
ChildCost median(std::vector<ChildCost> runs);

// Header and one line of the timing table.
std::string timing_header();
std::string timing_line(std::uint64_t messages, std::uint64_t taken, std::uint64_t files, const std::string& run,
                        const ChildCost& cost);

// Header and one line of the system call table, with the most frequent
// calls per message.
std::string calls_header();
std::string calls_line(const std::string& tree, std::uint64_t messages, const SyscallCount& count);

// "  what: figure (at most limit)  met" or "NOT met", the limit with
// `decimals` places.
std::string expectation_line(const std::string& what, double figure, double limit, const std::string& unit,
                             int decimals = 0);

// The phases of one size's traced run, a line each.
std::string phases_lines(std::uint64_t messages, const std::string& run, const PhaseTimes& times);

}  // namespace zandrell::bench
