#pragma once
// Checking a configuration for everything that would make the program
// fail on it or quietly do the wrong thing. Unlike `read_settings`, which
// stops at the first problem, the check reads on and names every one.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zandrell {

struct ConfigurationProblem {
  int line = 0;      // 1 to 37: where the problem is; 0: beside the file, not in it
  std::string name;  // what that line holds: "netmail directory", "main address", ...
  std::string what;  // what is wrong, in plain words
  friend bool operator==(const ConfigurationProblem&, const ConfigurationProblem&) = default;
};

// "line 2 (netmail directory): ..."; for line 0, the name and the words.
std::string problem_text(const ConfigurationProblem& problem);

// The problems of the configuration lines `lines` (as
// `read_configuration_lines` gives them), in line order: fewer than 37
// lines; a directory (lines 2 to 5) without its trailing "\" or "/"; line
// 6 other than "Y" or "N"; a default zone that reads as no zone; an
// address number outside -32768 to 32767; a main address (entry 0) of
// 0:0/0. The lines are judged with the program's own conversions.
std::vector<ConfigurationProblem> layout_problems(const std::vector<std::string>& lines);

// The directories among lines 2 to 5 of `lines` that do not exist, could
// not be looked at, or in which the running user cannot do what the
// program does there: read the netmail, queue and TIC target directories
// and write them (a file system mounted read-only said as such; a sticky
// netmail directory of another user, from which only the user's own
// messages can be deleted), and read the TIC source directory. Each
// problem names the directory, what is wrong, what a run then does (the
// fatal report it stops with, as "Error N at pgm-ctr: P") and what to do.
// The netmail directory is judged as the reading pass judges it
// (directory_access); the queue and the TIC target directories, where a
// run makes files, by Platform::write_access.
std::vector<ConfigurationProblem> directory_problems(Platform& platform, const std::vector<std::string>& lines);

// The problem directory_problems finds in the directory of line `line`
// (2 to 5) when it is set to `text`; nullopt when there is none.
std::optional<ConfigurationProblem> directory_problem(Platform& platform, int line, const std::string& text);

// A refusal's failure number in the words a run's report gives it
// (reason_of_number): "Permission denied".
std::string refusal_words(int refusal);

// True when `lines` are short because the file's lines end in LF alone
// (fewer than 37 lines, one holding an LF): the program reads such a file
// as one long first line.
bool lines_end_in_lf_alone(const std::vector<std::string>& lines);

// The layout problems and the directory problems of `lines`, the lines
// of ZANDRELL.CFG as read, in line order.
std::vector<ConfigurationProblem> configuration_problems(Platform& platform, const std::vector<std::string>& lines);

// Every problem of ZANDRELL.CFG in the current directory, read exactly as
// the program reads it: the layout problems and the directory problems,
// in line order. nullopt when there is no such file.
std::optional<std::vector<ConfigurationProblem>> check_configuration(Platform& platform);

}  // namespace zandrell
