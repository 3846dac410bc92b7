#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

extern char** environ;

namespace zandrell::bench {
namespace {

constexpr int report_fd = 3;  // where the measuring copy writes its figures

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double now_seconds() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

ChildCost wait_for(pid_t pid, double start, const std::string& what) {
  int status = 0;
  rusage usage{};
  // wait4 gives this child's own figures, not the maxima of all children.
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + what);
  ChildCost cost;
  cost.wall_seconds = now_seconds() - start;
  cost.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  cost.user_seconds = seconds(usage.ru_utime);
  cost.system_seconds = seconds(usage.ru_stime);
  cost.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return cost;
}

}  // namespace

ChildCost run_child(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                    const std::vector<std::string>& environment) {
  // The child's peak RSS must be its own: a child started straight from
  // here would be charged this process's peak, which it inherits at exec.
  // A fresh, small copy of this program starts it instead and reports.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], report_fd);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> words = {"zandrell_bench", measure_word};
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  std::vector<std::string> variables = environment;
  for (char** v = environ; *v; ++v) {
    std::string_view name = std::string_view(*v).substr(0, std::string_view(*v).find('='));
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& e) { return e.starts_with(std::string(name) + "="); }))
      variables.emplace_back(*v);
  }
  std::vector<char*> variable_pointers;
  for (std::string& variable : variables) variable_pointers.push_back(variable.data());
  variable_pointers.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, pointers.data(), variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (rc != 0) {
    ::close(report[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildCost cost;
  if (std::sscanf(text.c_str(), "%d %lf %lf %lf %lf", &cost.exit_code, &cost.wall_seconds, &cost.user_seconds,
                  &cost.system_seconds, &cost.peak_rss_mib) != 5)
    throw std::runtime_error("cannot start " + argv[0]);
  return cost;
}

int measure_child_main(char** argv) {
  double start = now_seconds();
  pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::close(report_fd);
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  ChildCost cost = wait_for(pid, start, argv[0]);
  char line[128];
  int n = std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f %.3f\n", cost.exit_code, cost.wall_seconds,
                        cost.user_seconds, cost.system_seconds, cost.peak_rss_mib);
  return ::write(report_fd, line, static_cast<std::size_t>(n)) == n ? 0 : 1;
}

ChildCost run_forked(const std::function<int()>& job, const std::filesystem::path& directory) {
  std::cout.flush();
  std::cerr.flush();
  double start = now_seconds();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    int code = 3;
    try {
      if (::chdir(directory.c_str()) == 0) code = job();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
    }
    ::_exit(code);
  }
  ChildCost cost = wait_for(pid, start, "the floor run");
  cost.peak_rss_mib = 0;
  return cost;
}

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string candidate = std::string(rest.substr(0, colon)) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return {};
}

}  // namespace zandrell::bench
