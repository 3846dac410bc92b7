#include "setup/explain_netmail.h"

#include <map>
#include <optional>

#include "config/check_settings.h"
#include "config/settings_layout.h"
#include "intake/examine_message.h"
#include "intake/queue_file_name.h"
#include "intake/read_netmail.h"
#include "intake/stored_message.h"
#include "log/activity_log.h"
#include "platform/path_rules.h"
#include "queue/attached_file_copy.h"
#include "queue/queue_naming.h"
#include "queue/row_entries.h"
#include "setup/run_conditions.h"
#include "setup/why_it_stays.h"

namespace zandrell {
namespace {

std::string directory_of(const std::string& path) { return std::string(path_rules::split_directory(path).directory); }

// What would stop a run at the files the messages shown need, in the
// words of `zrsetup --check`; each path is asked once.
class Obstacles {
 public:
  explicit Obstacles(Platform& platform) : platform_(platform) {}

  // The queue file at `path`; when it is not there, the directory it
  // would be made in.
  const std::optional<std::string>& queue_file(const std::string& path) {
    auto [it, fresh] = queue_files_.try_emplace(path);
    if (!fresh) return it->second;
    it->second = queue_file_problem(platform_, path);
    if (!it->second && platform_.write_access(path).look == WriteLook::not_there)
      it->second = made_in(config_line::queue_dir, directory_of(path));
    return it->second;
  }
  // The directory a TIC file's copy would be made in.
  const std::optional<std::string>& copy_directory(const std::string& directory) {
    auto [it, fresh] = copy_directories_.try_emplace(directory);
    if (fresh) it->second = made_in(config_line::attach_target_dir, directory);
    return it->second;
  }

 private:
  std::optional<std::string> made_in(int line, const std::string& directory) {
    if (platform_.write_access(directory).look == WriteLook::may_write) return std::nullopt;
    std::optional<ConfigurationProblem> problem = directory_problem(platform_, line, directory);
    if (!problem) return std::nullopt;
    return problem->what;
  }

  Platform& platform_;
  std::map<std::string, std::optional<std::string>> queue_files_, copy_directories_;
};

// The queue file and entry lines of a message that would be taken (its
// destination has a queue file name, or it would not be).
std::string what_it_becomes(Platform& platform, const MessageRow& row, const Settings& settings, Obstacles& obstacles,
                            bool& stops) {
  const std::string queue_path = settings.queue_dir + queue_file_name(row).value_or("");
  std::string text = "to " + destination_text(row) + ", " + queue_path + ":";
  std::vector<QueuedFile> files = row_entries(row, settings);
  if (files.empty()) text += " no attached file (an empty queue file is made)";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const QueuedFile& file = files[i];
    text += (i == 0 ? " " : " | ") + file.entry;
    if (!file.copy) continue;
    if (!source_found(platform, file.copy->name, settings.attach_source_dir)) {
      text += " (ERROR.  CANNOT LOCATE " + to_upper(file.copy->source) + ")";
    } else if (const std::optional<std::string>& stop = obstacles.copy_directory(directory_of(file.path))) {
      text += " (not copied: " + *stop + ")";
      stops = true;
    } else {
      text += " (copied from " + file.copy->source + ")";
    }
  }
  if (const std::optional<std::string>& stop = obstacles.queue_file(queue_path)) {
    text += "; not queued: " + *stop;
    stops = true;
  }
  return text;
}

// Why the search of the netmail directory finds no stored message.
std::string why_none(Platform& platform, const std::string& netmail_dir) {
  if (std::optional<std::string> missing = netmail_separator_text(platform, netmail_dir)) return *missing;
  return "no file matches \"" + netmail_dir + "*.MSG\"";
}

}  // namespace

NetmailExplanation explain_netmail(Platform& platform, const Settings& settings) {
  NetmailExplanation explanation;
  // The directory the run's search lists; one that is not there or cannot
  // be listed stops the run before it reads a message.
  const std::string searched = directory_of(settings.netmail_dir + "*.MSG");
  const DirectoryAccess listed = platform.directory_access(searched);
  if (!listed.exists || !listed.may_read) {
    if (std::optional<ConfigurationProblem> problem = directory_problem(platform, config_line::netmail_dir, searched)) {
      explanation.lines.push_back(printable("No stored message: " + problem->what));
      explanation.run_stops = true;
      return explanation;
    }
  }
  const std::vector<std::string> names = find_stored_messages(platform, settings.netmail_dir);
  if (names.empty())
    explanation.lines.push_back(
        printable("No stored message in " + settings.netmail_dir + ": " + why_none(platform, settings.netmail_dir)));
  // Asked once, as the run asks it: the same for every message.
  const DirectoryAccess netmail = platform.directory_access(settings.netmail_dir);
  Obstacles obstacles(platform);
  for (const std::string& name : names) {
    MessageRow row;
    Verdict verdict = examine_listed_message(platform, settings, netmail, name, row);
    // A name may hold any byte but "/" and NUL: shown as a log line shows it.
    explanation.lines.push_back(
        printable(name + ": " +
                  (verdict.rule == Rule::taken ? what_it_becomes(platform, row, settings, obstacles, explanation.run_stops)
                                               : "stays: " + why_it_stays(verdict, row, settings))));
  }
  return explanation;
}

}  // namespace zandrell
