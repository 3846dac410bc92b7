#pragma once
// What a run stops on, or never finds, beyond the lines of ZANDRELL.CFG
// and its directories: the queue files it would append to, and a netmail
// setting that searches the wrong directory. `zrsetup --check` reports
// them with the rest; `--explain` says them for the messages it shows.

#include <optional>
#include <string>
#include <vector>

#include "config/check_settings.h"
#include "platform/platform.h"

namespace zandrell {

// The problem of the existing queue file at `path` that a run with a
// message for it could not append to (Platform::write_access): what is
// wrong, the fatal report the run stops with, and what to do. nullopt when
// a run can write it, or when nothing is there (the run makes it: the
// queue directory's problem, if any, is the directory's).
std::optional<std::string> queue_file_problem(Platform& platform, const std::string& path);

// The problem a run meets writing at `path` (an existing file, or a
// directory text, "" for the current directory, to make files in), in
// --check's words: `what` names it, `who` says which run stops ("every
// run"), with the fatal report it stops with at `place`, then what to do.
// nullopt when the run may write there, or nothing is there.
std::optional<std::string> write_problem(Platform& platform, const std::string& what, const std::string& path,
                                         Place place, const std::string& who);

// A netmail setting without its trailing separator, which finds no
// stored message (`netmail_dir` + "*.MSG") while the directory of that name
// with its separator holds some: how many, that the setting is used as
// given and what a run then does, and what to do. nullopt otherwise.
std::optional<std::string> netmail_separator_text(Platform& platform, const std::string& netmail_dir);

// Every problem `check_configuration` finds, and then the problem of each
// queue file in the queue directory (the files "Q-*.*" a run could append
// to), as a warning `netmail_separator_text`, in line order, and last the
// problems of the current directory (line 0): its log, making files in
// it, and a commit record there that a run would not open as its own
// (Platform::open_own_file). nullopt when there is no ZANDRELL.CFG.
std::optional<std::vector<ConfigurationProblem>> check_for_a_run(Platform& platform);

}  // namespace zandrell
