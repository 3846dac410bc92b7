#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zandrell::testing {
namespace {

bool is_windows_program(std::string_view program) {
  constexpr std::string_view suffix = ".exe";
  if (program.size() < suffix.size()) return false;
  std::string_view end = program.substr(program.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) != suffix[i]) return false;
  return true;
}

// The words that start a Windows program on this host, before its path.
std::vector<std::string> runner_words() {
  const char* runner = std::getenv("ZANDRELL_TEST_RUNNER");
  std::istringstream text(runner && *runner ? runner : "wine");
  std::vector<std::string> words;
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

std::string without_carriage_returns(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

ProgramSystem program_system() {
  return is_windows_program(zandrell_program()) ? ProgramSystem::windows : ProgramSystem::posix;
}

std::string program_under_test(std::string_view name, const std::string& built) {
  const char* folder = std::getenv("ZANDRELL_PROGRAMS_UNDER_TEST");
  if (!folder || !*folder) return built;
  std::filesystem::path windows = std::filesystem::path(folder) / (std::string(name) + ".exe");
  if (std::filesystem::exists(windows)) return windows.string();
  return (std::filesystem::path(folder) / std::string(name)).string();
}

std::string zandrell_program() { return program_under_test("zandrell", ZANDRELL_PROGRAM); }
std::string zandr286_program() { return program_under_test("zandr286", ZANDR286_PROGRAM); }
std::string zrsetup_program() { return program_under_test("zrsetup", ZRSETUP_PROGRAM); }

RunningProgram::RunningProgram(const std::string& program, const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    : windows_(is_windows_program(program)) {
  int out[2];
  // Neither end may stay open in the program beyond its standard output:
  // a process it leaves running (a Wine server) would hold the pipe open
  // and the read below would wait for that process to end.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  std::vector<std::string> words;
  if (windows_) words = runner_words();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // An extra entry replaces the test's own entry of that name.
  std::vector<std::string> env_words = environment;
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e; ++e) {
    bool replaced = std::any_of(environment.begin(), environment.end(),
                                [&](const std::string& extra) { return name_of(extra) == name_of(*e); });
    if (!replaced) env_words.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env_words) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A runner is looked for on the search path; a program is given by its path.
  int rc = ::posix_spawnp(&pid_, words.front().c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + words.front());
  }
  out_ = out[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) (void)finish();
}

bool RunningProgram::wait_for_screen(std::string_view text, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (raw_screen_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return false;
    pollfd ready{out_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return raw_screen_.find(text) != std::string::npos;
    raw_screen_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

ProgramRun RunningProgram::finish() {
  ProgramRun run;
  char buffer[4096];
  for (ssize_t n; out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0;)
    raw_screen_.append(buffer, static_cast<std::size_t>(n));
  run.raw_screen = raw_screen_;
  run.screen = windows_ ? without_carriage_returns(run.raw_screen) : run.raw_screen;
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  int status = 0;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
  pid_ = -1;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

namespace {

// Wine itself, under load, now and then fails to start a program at all:
// it prints this and ends with 1 before the program has run a single
// step, so nothing in the directory has changed.
bool wine_did_not_start(const std::string& program, const ProgramRun& run) {
  return is_windows_program(program) && run.exit_code == 1 &&
         run.screen.find("Application could not be started") != std::string::npos &&
         run.screen.find("Zandrell") == std::string::npos;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::filesystem::path& directory,
                       const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  ProgramRun run = RunningProgram(program, directory, arguments, environment).finish();
  for (int tries = 1; tries < 3 && wine_did_not_start(program, run); ++tries)
    run = RunningProgram(program, directory, arguments, environment).finish();
  return run;
}

std::string after_banner(const std::string& screen) {
  std::size_t end = screen.find('\n');
  return end == std::string::npos ? std::string() : screen.substr(end + 1);
}

std::string report_line(const std::string& screen) {
  if (!screen.ends_with("\n")) return "";
  std::size_t words = screen.rfind('\n', screen.size() - 2);
  if (words == std::string::npos) return "";
  std::size_t start = screen.rfind('\n', words - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return screen.substr(start, words - start);
}

std::string without_stamps(const std::string& text, std::string_view line_end) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(line_end, at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    out += line.size() >= 18 ? line.substr(18) : line;
    if (end == std::string::npos) break;
    out += line_end;
    at = end + line_end.size();
  }
  return out;
}

}  // namespace zandrell::testing
