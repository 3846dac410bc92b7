#include "phase_times.h"

#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace zandrell::bench {
namespace {

// One traced call: its name, the words it was called with, when it began
// and how long it took (0 while not known).
struct Call {
  std::string name;
  std::string arguments;
  double start = 0;
  double seconds = 0;
};

// The calls of the trace in the order they began.
std::vector<Call> calls_of(const std::string& text, double& first, double& last) {
  static const std::regex line_start(R"(^(\d+)\s+(\d+\.\d+)\s+(.*)$)");
  static const std::regex resumed(R"(^<\.\.\. ([a-z0-9_]+) resumed>.*<(\d+\.\d+)>$)");
  static const std::regex begun(R"(^([a-z0-9_]+)\((.*)$)");
  static const std::regex took(R"(<(\d+\.\d+)>$)");
  std::vector<Call> calls;
  std::map<std::string, std::size_t> unfinished;  // pid -> its call in `calls`
  std::istringstream lines(text);
  std::smatch m;
  bool any = false;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, m, line_start)) continue;
    std::string pid = m[1];
    double when = std::stod(m[2]);
    std::string rest = m[3];
    if (!any) first = when;
    any = true;
    last = when;
    if (std::regex_match(rest, m, resumed)) {
      auto pending = unfinished.find(pid);
      if (pending != unfinished.end()) calls[pending->second].seconds = std::stod(m[2]);
      if (pending != unfinished.end()) unfinished.erase(pending);
      continue;
    }
    if (!std::regex_match(rest, m, begun)) continue;
    Call call{m[1], m[2], when, 0};
    if (rest.ends_with("<unfinished ...>")) unfinished[pid] = calls.size();
    else if (std::regex_search(rest, m, took)) call.seconds = std::stod(m[1]);
    calls.push_back(std::move(call));
  }
  return calls;
}

bool is_delete(const std::string& name) { return name == "unlink" || name == "unlinkat"; }

}  // namespace

PhaseTimes parse_phase_trace(const std::string& text) {
  double first = 0, last = 0;
  std::vector<Call> calls = calls_of(text, first, last);

  // Where each phase after the first begins: the first call of its kind.
  std::array<std::optional<double>, 3> begins;
  for (const Call& call : calls) {
    if (!begins[0] && call.name == "getdents64" && call.arguments.find("/TICOUT>") != std::string::npos)
      begins[0] = call.start;
    if (!begins[1] && call.name == "fsync" && call.arguments.find("/QUEUE") != std::string::npos)
      begins[1] = call.start;
    if (!begins[2] && is_delete(call.name) && call.arguments.find("NETMAIL") != std::string::npos)
      begins[2] = call.start;
  }
  // A phase that never began takes no time: it begins where the next does.
  std::array<double, 5> edges = {first, 0, 0, 0, last};
  for (int i = 2; i >= 0; --i)
    edges[static_cast<std::size_t>(i) + 1] = begins[static_cast<std::size_t>(i)].value_or(edges[static_cast<std::size_t>(i) + 2]);

  PhaseTimes times;
  times.wall_seconds = last - first;
  for (const char* name : {"reading", "copies and queue lines", "flushes", "deletes"}) times.phases.push_back({name});
  for (std::size_t i = 0; i < 4; ++i) times.phases[i].seconds = edges[i + 1] - edges[i];
  for (const Call& call : calls) {
    std::size_t i = 0;
    while (i < 3 && call.start >= edges[i + 1]) ++i;
    Phase& phase = times.phases[i];
    if (call.name == "fsync") ++phase.fsyncs, phase.fsync_seconds += call.seconds;
    if (is_delete(call.name)) ++phase.unlinks, phase.unlink_seconds += call.seconds;
  }
  return times;
}

PhaseTimes time_phases(const std::string& strace_path, const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, const std::filesystem::path& directory,
                       const std::filesystem::path& trace_file) {
  std::vector<std::string> words = {strace_path, "-f", "-ttt", "-T", "-y", "--seccomp-bpf",
                                    "-e", "trace=execve,getdents64,fsync,unlink,unlinkat,exit_group",
                                    "-o", trace_file.string(), "--"};
  words.insert(words.end(), argv.begin(), argv.end());
  ChildCost cost = run_child(words, directory, environment);
  std::ifstream in(trace_file);
  std::stringstream text;
  text << in.rdbuf();
  PhaseTimes times = parse_phase_trace(text.str());
  times.cost = cost;
  std::filesystem::remove(trace_file);
  return times;
}

}  // namespace zandrell::bench
