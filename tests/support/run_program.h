#pragma once
// Runs a real built program in a directory, as a batch file would.

#include <filesystem>
#include <string>
#include <vector>

namespace zandrell::testing {

struct ProgramRun {
  int exit_code = -1;
  std::string screen;  // everything the program wrote to standard output
};

// The path of the built zandrell and zandr286 programs.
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

// The screen text without the banner line (its first line).
std::string after_banner(const std::string& screen);

// Every line of the screen or log with its 18-character stamp cut off.
std::string without_stamps(const std::string& text, std::string_view line_end = "\n");

}  // namespace zandrell::testing
