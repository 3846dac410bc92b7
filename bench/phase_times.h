#pragma once
// Where a run's wall time goes, phase by phase, from the time stamps
// strace gives the calls that begin and end each phase.
//
// The run is traced with strace -f -ttt -T -y --seccomp-bpf on a few calls
// only (execve, getdents64, fsync, unlink, unlinkat, exit_group), so the
// calls in between run untraced at full speed; only the flushes and the
// deletes, which the phases are made of, pay for being traced. The phases
// are the spans between:
//   reading                 the start, to the first listing of the TIC
//                           target directory (made at the run's first copy,
//                           a few progress lines into the queue phase)
//   copies and queue lines  to the first flush of a file or directory in QUEUE
//   flushes                 to the first delete of a stored message in NETMAIL
//   deletes                 to the end of the process
// A run without TIC copies has its copies and queue lines in "reading".
// The TIC copies' own flushes fall in "copies and queue lines". Beside
// each phase: the fsyncs and unlinks made in it and the time spent inside
// them, added up over all threads (more than the phase's wall time when
// they overlap).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace zandrell::bench {

struct Phase {
  std::string name;
  double seconds = 0;
  std::size_t fsyncs = 0, unlinks = 0;
  double fsync_seconds = 0, unlink_seconds = 0;  // inside those calls, all threads added up
};

struct PhaseTimes {
  ChildCost cost;       // of the traced run: slower than an untraced one
  double wall_seconds;  // from the first traced call to the last
  std::vector<Phase> phases;
};

// Runs `argv` (under `environment`, NAME=VALUE words added to the
// benchmark's) in `directory` under strace at `strace_path`, its trace in
// `trace_file`, and reads the phases from the trace.
PhaseTimes time_phases(const std::string& strace_path, const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, const std::filesystem::path& directory,
                       const std::filesystem::path& trace_file);

// The phases of a trace as strace -f -ttt -T -y writes it.
PhaseTimes parse_phase_trace(const std::string& text);

}  // namespace zandrell::bench
