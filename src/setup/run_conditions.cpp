#include "setup/run_conditions.h"

#include <algorithm>
#include <cctype>

#include "config/read_settings.h"
#include "config/settings_layout.h"
#include "commit/commit_record.h"
#include "driver/failure_words.h"
#include "log/activity_log.h"
#include "platform/path_rules.h"
#include "setup/setting_texts.h"

namespace zandrell {
namespace {

// The queue files a run could append to: every "Q-*.*" the queue
// directory's search lists, with their problems.
void queue_file_problems(Platform& platform, const std::string& queue_dir, std::vector<ConfigurationProblem>& problems) {
  const std::string pattern = queue_dir + "Q-*.*";
  // A setting without its separator searches the directory above it.
  const std::string directory(path_rules::split_directory(pattern).directory);
  DirectoryAccess access = platform.directory_access(directory);
  // A queue directory that cannot be listed is the directory's problem.
  if (!access.exists || !access.may_read) return;
  for (const std::string& name : platform.find_files(pattern, Place::open_queue_file))
    if (std::optional<std::string> what = queue_file_problem(platform, directory + name))
      problems.push_back({config_line::queue_dir, configuration_line_name(config_line::queue_dir), *what});
}

// A commit record every run would stop on as it opens it (one another user
// wrote, or may have written; a link, a FIFO), with the run's reason and
// advice. What the record says is the run's to read.
std::optional<std::string> commit_record_problem(Platform& platform) {
  try {
    (void)platform.open_own_file(commit_record_name, false, Place::read_commit_record);
    return std::nullopt;
  } catch (const Failure& failure) {
    std::string advice = failure_advice(failure);
    if (!advice.empty()) advice[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(advice[0])));
    std::string reason = failure.reason().empty() ? std::string(reason_of_number(failure.number())) : failure.reason();
    return "the commit record \"" + std::string(commit_record_name) + "\": " + reason +
           "; every run as this user stops with " + failure.what() + "; " + advice;
  }
}

// What keeps a run from writing beside ZANDRELL.CFG: the log every run
// appends to (made when missing), and the commit record a run with a
// message to queue makes there; and a commit record there that
// every run stops on.
void current_directory_problems(Platform& platform, std::vector<ConfigurationProblem>& problems) {
  auto add = [&](std::optional<std::string> what) {
    if (what) problems.push_back({0, "and its directory", *what});
  };
  const std::string log = log_file_name;
  if (platform.write_access(log).look == WriteLook::not_there) {
    add(write_problem(platform, "the current directory", "", Place::open_log, "every run, making ZANDRELL.LOG,"));
  } else {
    add(write_problem(platform, "the log \"" + log + "\"", log, Place::open_log, "every run"));
    add(write_problem(platform, "the current directory", "", Place::write_commit_record,
                      "a run with a message to queue, making ZANDRELL.TXN,"));
  }
  add(commit_record_problem(platform));
}

}  // namespace

std::optional<std::string> queue_file_problem(Platform& platform, const std::string& path) {
  return write_problem(platform, "the queue file \"" + path + "\"", path, Place::open_queue_file,
                       "a run with a message for it");
}

std::optional<std::string> write_problem(Platform& platform, const std::string& what, const std::string& path,
                                         Place place, const std::string& who) {
  WriteAccess access = platform.write_access(path);
  const bool directory_text = path.empty() || path_rules::is_separator(path.back());
  std::string why, to_do;
  int number = access.refusal;
  if (access.directory && !directory_text) {
    why = "it is a directory";
    to_do = "move the directory away";
    number = failure::access_refused;
  } else if (access.look == WriteLook::refused) {
    why = "this user cannot write it (it is read-only, or its permissions refuse this user)";
    to_do = "let the user the runs go as write it (a file another user's run made is that user's)";
  } else if (access.look == WriteLook::read_only_volume) {
    why = "it is on a file system mounted read-only";
    to_do = "mount it read-write";
  } else if (access.look == WriteLook::could_not_look) {
    why = "it could not be looked at (" + refusal_words(access.refusal) + ")";
    to_do = "let this user search every directory on its path";
  } else {
    return std::nullopt;
  }
  return what + ": " + why + "; " + who + " stops with " + Failure(number, place).what() + "; " + to_do;
}

std::optional<std::string> netmail_separator_text(Platform& platform, const std::string& netmail_dir) {
  if (netmail_dir.empty() || path_rules::is_separator(netmail_dir.back())) return std::nullopt;
  const std::string separated = with_trailing_separator(netmail_dir);
  DirectoryAccess access = platform.directory_access(separated);
  if (!access.exists || !access.may_read) return std::nullopt;
  if (!platform.find_files(netmail_dir + "*.MSG", Place::list_netmail).empty()) return std::nullopt;
  std::size_t held = platform.find_files(separated + "*.MSG", Place::list_netmail).size();
  if (held == 0) return std::nullopt;
  return "as given it finds no stored message (\"" + netmail_dir + "*.MSG\"), while \"" + separated +
          "\" holds " + std::to_string(held) + " (*.MSG); the setting is used as given, so every run says "
          "\"No Messages in Netmail\" (exit code 2) and the attaches wait; end it in its separator "
          "(zrsetup --netmail " + netmail_dir + " writes it as " + separated + ")";
}

std::optional<std::vector<ConfigurationProblem>> check_for_a_run(Platform& platform) {
  std::optional<std::vector<std::string>> lines = read_configuration_lines(platform);
  if (!lines) return std::nullopt;
  std::vector<ConfigurationProblem> problems = configuration_problems(platform, *lines);
  auto line = [&](int number) -> const std::string* {
    return static_cast<std::size_t>(number) <= lines->size() ? &(*lines)[static_cast<std::size_t>(number - 1)] : nullptr;
  };
  if (const std::string* netmail = line(config_line::netmail_dir))
    if (std::optional<std::string> warning = netmail_separator_text(platform, *netmail))
      problems.push_back({config_line::netmail_dir, configuration_line_name(config_line::netmail_dir), "warning: " + *warning});
  if (const std::string* queue = line(config_line::queue_dir)) queue_file_problems(platform, *queue, problems);
  std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  current_directory_problems(platform, problems);
  return problems;
}

}  // namespace zandrell
