#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zandrell::bench {

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string fixed(double value, int decimals, int width) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  return buffer;
}

namespace {
std::string right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}
std::string left(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}
}  // namespace

ChildCost median(std::vector<ChildCost> runs) {
  auto middle = [&runs](auto field) {
    std::vector<double> values;
    for (const ChildCost& run : runs) values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
  };
  ChildCost m = runs.front();
  m.wall_seconds = middle(&ChildCost::wall_seconds);
  m.user_seconds = middle(&ChildCost::user_seconds);
  m.system_seconds = middle(&ChildCost::system_seconds);
  m.peak_rss_mib = middle(&ChildCost::peak_rss_mib);
  return m;
}

std::string timing_header() {
  return " messages    taken    files  run      wall s   user s    sys s  peak MiB     msgs/s";
}

std::string timing_line(std::uint64_t messages, std::uint64_t taken, std::uint64_t files, const std::string& run,
                        const ChildCost& cost) {
  return right(grouped(messages), 9) + right(grouped(taken), 9) + right(grouped(files), 9) + "  " + left(run, 6) +
         fixed(cost.wall_seconds, 3, 8) + fixed(cost.user_seconds, 3, 9) + fixed(cost.system_seconds, 3, 9) +
         (cost.peak_rss_mib > 0 ? fixed(cost.peak_rss_mib, 1, 10) : right("-", 10)) + right(grouped(static_cast<std::uint64_t>(static_cast<double>(messages) / cost.wall_seconds)), 11);
}

std::string calls_header() {
  return "tree                  messages        calls  per message  peak MiB  most frequent, per message";
}

std::string calls_line(const std::string& tree, std::uint64_t messages, const SyscallCount& count) {
  std::string line = left(tree, 20) + right(grouped(messages), 10) + right(grouped(count.total), 13) +
                     fixed(static_cast<double>(count.total) / static_cast<double>(messages), 2, 13) +
                     fixed(count.cost.peak_rss_mib, 1, 10) + "  ";
  for (std::size_t i = 0; i < count.by_call.size() && i < 8; ++i)
    line += (i ? ", " : "") + count.by_call[i].first + " " +
            fixed(static_cast<double>(count.by_call[i].second) / static_cast<double>(messages), 2, 0);
  return line;
}

std::string expectation_line(const std::string& what, double figure, double limit, const std::string& unit,
                             int decimals) {
  // Judged as shown: 3.002 calls are the 3.00 the line gives.
  bool met = std::round(figure * 100) <= std::round(limit * 100);
  return "  " + what + ": " + fixed(figure, 2, 0) + unit + " (at most " + fixed(limit, decimals, 0) + unit + ")  " +
         (met ? "met" : "NOT met");
}

std::string phases_lines(std::uint64_t messages, const std::string& run, const PhaseTimes& times) {
  std::string text = right(grouped(messages), 9) + "  " + left(run, 5) + "traced wall" +
                     fixed(times.wall_seconds, 3, 8) + " s\n";
  for (const Phase& phase : times.phases) {
    text += std::string(16, ' ') + left(phase.name, 24) + fixed(phase.seconds, 3, 8) + " s" +
            fixed(times.wall_seconds > 0 ? 100 * phase.seconds / times.wall_seconds : 0, 0, 5) + " %";
    if (phase.fsyncs) text += "   fsync " + grouped(phase.fsyncs) + " in" + fixed(phase.fsync_seconds, 3, 7) + " s";
    if (phase.unlinks) text += "   unlink " + grouped(phase.unlinks) + " in" + fixed(phase.unlink_seconds, 3, 7) + " s";
    text += "\n";
  }
  return text;
}

}  // namespace zandrell::bench
