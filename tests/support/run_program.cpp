#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace zandrell::testing {

std::string zandrell_program() { return ZANDRELL_PROGRAM; }
std::string zandr286_program() { return ZANDR286_PROGRAM; }
std::string zrsetup_program() { return ZRSETUP_PROGRAM; }

ProgramRun run_program(const std::string& program, const std::filesystem::path& directory,
                       const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  int out[2];
  // Close-on-exec, so that only the program's standard output holds the
  // pipe: a process it leaves running (a server it starts) must not keep
  // the read below from seeing the end.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words;
  for (char** e = environ; *e; ++e) env_words.emplace_back(*e);
  env_words.insert(env_words.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& e : env_words) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  ProgramRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.screen.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string after_banner(const std::string& screen) {
  std::size_t end = screen.find('\n');
  return end == std::string::npos ? std::string() : screen.substr(end + 1);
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
