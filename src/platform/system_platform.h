#pragma once
// The platform of the system the program was built for. Each system's
// side has the same files, one job each:
//   *_platform  the Platform, built on the files below
//   *_paths     how a path text finds its file on that system
//   *_file      an open file
//   *_screen    standard output: a terminal or console, a file or a pipe
//   *_failure   where a system error becomes a failure number
//   *_run_lock  the lock that keeps a second run waiting
//   *_directory_access  what the running user may do in a directory
//   *_limits    how many more files the process may open
//   *_write_access  whether the running user may write at a path
// Windows adds win32_api.h (<windows.h> as the files include it),
// win32_text (UTF-8 to and from the system's wide characters), which a
// POSIX system, taking names and text as bytes, does not need, and
// win32_directory_lock (a directory's lock, a named mutex, where POSIX
// locks the directory itself in posix_run_lock). The rules
// both sides share are in path_rules.h and shared_rules.h.

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zandrell {

// How a system platform carries out its batches of flushes and deletes:
// through the system's own queue of calls where it has one (io_uring on
// Linux: posix_ring.h), else on the batch crew's threads; or on the
// threads only, as where the system refuses the queue (for the tests).
enum class BatchCarrier { system_queue, threads_only };

// `arguments` are the command-line words after the program name.
// `working_directory` is where relative paths are found: empty for the
// process's current directory (the programs), a scratch directory in tests.
std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments,
                                               std::string working_directory = {},
                                               BatchCarrier carrier = BatchCarrier::system_queue);

// True when the process's standard input is a terminal someone types at.
bool standard_input_is_terminal();

}  // namespace zandrell
