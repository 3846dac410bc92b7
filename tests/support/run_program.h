#pragma once
// Runs a real built program in a directory, as a batch file would.
//
// The programs under test are the ones this build made, unless the
// environment names others: ZANDRELL_PROGRAMS_UNDER_TEST=<folder> tests
// the programs in that folder instead (the Windows build, say). A Windows
// program (a name ending in ".exe") is started through the command in
// ZANDRELL_TEST_RUNNER, "wine" when that is not set. The same end-to-end
// tests thus run against every build; the few expectations that differ
// between systems ask `program_system()`.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zandrell::testing {

struct ProgramRun {
  int exit_code = -1;
  // Everything the program wrote to standard output, each line end of its
  // system (CR LF on Windows) made "\n".
  std::string screen;
  // The same, byte for byte as written.
  std::string raw_screen;
};

// The system the programs under test were built for.
enum class ProgramSystem { posix, windows };
ProgramSystem program_system();

// The path of the program `name` under test: `built`, the one this build
// made, unless ZANDRELL_PROGRAMS_UNDER_TEST names a folder, where it is
// `name`.exe or else `name`.
std::string program_under_test(std::string_view name, const std::string& built);

// The path of the zandrell and zandr286 programs under test.
std::string zandrell_program();
std::string zandr286_program();
// The path of the built setup program.
std::string zrsetup_program();

// Runs `program` with `arguments` in `directory`, standard input empty and
// standard output captured (not a terminal). Extra environment entries
// ("NAME=value") are added to the test's own.
ProgramRun run_program(const std::string& program, const std::filesystem::path& directory,
                       const std::vector<std::string>& arguments = {},
                       const std::vector<std::string>& environment = {});

// A program started as run_program starts it, left to run: the test reads
// its screen as it comes and does its own work meanwhile.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::filesystem::path& directory,
                 const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {});
  // Waits for the program's end, if finish() did not.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads the screen until it holds `text` (true), or until `limit` has
  // passed or the program has closed its screen (false).
  bool wait_for_screen(std::string_view text, std::chrono::milliseconds limit);
  // Reads the rest of the screen and waits for the program's end.
  ProgramRun finish();

 private:
  bool windows_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string raw_screen_;
};

// The screen text without the banner line (its first line).
std::string after_banner(const std::string& screen);

// The fatal error report of a failed run's screen ("Error N at pgm-ctr:
// P"): the line before its last, which says the failure in words; "" when
// the screen has fewer than two lines.
std::string report_line(const std::string& screen);

// Every line of the screen or log with its 18-character stamp cut off.
std::string without_stamps(const std::string& text, std::string_view line_end = "\n");

}  // namespace zandrell::testing
