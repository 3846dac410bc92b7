#include "config/check_settings.h"

#include "config/settings.h"
#include "config/settings_layout.h"
#include "platform/path_rules.h"

namespace zandrell {
namespace {

constexpr int directory_lines[] = {config_line::netmail_dir, config_line::queue_dir, config_line::attach_source_dir,
                                   config_line::attach_target_dir};

// What keeps a run from doing in a directory what it does there.
enum class Trouble { none, missing, not_a_directory, could_not_look, unreadable, unwritable, read_only_volume, sticky };

struct Found {
  Trouble trouble = Trouble::none;
  int refusal = 0;  // the failure number a run meets for it
};

// The trouble of the directory of `line`, as the running user meets it:
// read where the run reads, written where it makes or deletes files.
// The netmail directory is judged by directory_access, as the run's
// reading pass judges it; the queue and the TIC target, where the run only
// makes files, by write_access.
Found trouble_at(Platform& platform, int line, const std::string& text) {
  const DirectoryAccess access = platform.directory_access(text);
  const bool made_in = line == config_line::queue_dir || line == config_line::attach_target_dir;
  if (!access.exists) {
    // Could not look is never not there. Asked without its separator, a
    // file at the name is what is there, not nothing.
    std::string_view name = text;
    while (name.size() > 1 && path_rules::is_separator(name.back())) name.remove_suffix(1);
    WriteAccess look = platform.write_access(name);
    if (look.look == WriteLook::could_not_look) return {Trouble::could_not_look, look.refusal};
    if (look.look == WriteLook::not_there) return {Trouble::missing, failure::path_not_found};
    return {Trouble::not_a_directory, failure::path_not_found};
  }
  if (!access.may_read) return {Trouble::unreadable, failure::access_refused};
  if (line == config_line::attach_source_dir) return {};
  if (access.read_only_volume) return {Trouble::read_only_volume, failure::write_protected};
  if (made_in) {
    WriteAccess write = platform.write_access(text);
    switch (write.look) {
      case WriteLook::may_write: return {};
      case WriteLook::read_only_volume: return {Trouble::read_only_volume, failure::write_protected};
      case WriteLook::could_not_look: return {Trouble::could_not_look, write.refusal};
      default: return {Trouble::unwritable, failure::access_refused};
    }
  }
  if (!access.may_write) return {Trouble::unwritable, failure::access_refused};
  if (line == config_line::netmail_dir && access.own_files_only) return {Trouble::sticky, 0};
  return {};
}

std::string what_it_is(Trouble trouble, int refusal) {
  switch (trouble) {
    case Trouble::none: break;
    case Trouble::missing: return "does not exist";
    case Trouble::not_a_directory: return "is not a directory";
    case Trouble::could_not_look: return "could not be looked at (" + refusal_words(refusal) + ")";
    case Trouble::unreadable: return "this user cannot read it";
    case Trouble::unwritable: return "this user cannot write it";
    case Trouble::read_only_volume: return "it is on a file system mounted read-only";
    case Trouble::sticky:
      return "it is sticky and belongs to another user: only this user's own messages can be deleted from it";
  }
  return {};
}

// What a run does for that trouble of the directory of `line`.
std::string what_a_run_does(int line, const Found& found) {
  auto stops = [&](const std::string& which, Place place) {
    return which + " stops with " + Failure(found.refusal, place).what();
  };
  const bool not_at_it = found.trouble == Trouble::missing || found.trouble == Trouble::not_a_directory ||
                         found.trouble == Trouble::could_not_look || found.trouble == Trouble::unreadable;
  switch (line) {
    case config_line::netmail_dir:
      if (not_at_it) return stops("every run", Place::list_netmail);
      return "the messages a run would queue stay, with ERROR.  CANNOT DELETE";
    case config_line::queue_dir:
      if (found.trouble == Trouble::unreadable) return "";
      if (found.trouble == Trouble::unwritable) return stops("a run that makes a new queue file", Place::open_queue_file);
      return stops("a run with a message to queue", Place::open_queue_file);
    case config_line::attach_source_dir:
      return "a TIC file to be copied from it gets ERROR.  CANNOT LOCATE and is queued without its copy";
    default: return stops("a run with a TIC file to copy", Place::create_copy);
  }
}

std::string what_to_do(int line, Trouble trouble) {
  const std::string option = line == config_line::netmail_dir ? "--netmail"
                             : line == config_line::queue_dir ? "--queue"
                             : line == config_line::attach_source_dir ? "--source"
                                                                      : "--target";
  const std::string or_set = "or set the right one (zrsetup " + option + " DIR)";
  switch (trouble) {
    case Trouble::none: break;
    case Trouble::missing: return "make it, " + or_set;
    case Trouble::not_a_directory: return "give a directory: zrsetup " + option + " DIR";
    case Trouble::could_not_look: return "let this user search every directory on its path, " + or_set;
    case Trouble::unreadable: return "let the user the runs go as read it";
    case Trouble::unwritable: return "let the user the runs go as write it";
    case Trouble::read_only_volume: return "mount it read-write, " + or_set;
    case Trouble::sticky: return "run as the directory's owner, or have the messages written by this user";
  }
  return {};
}

}  // namespace

std::optional<ConfigurationProblem> directory_problem(Platform& platform, int line, const std::string& text) {
  Found found = trouble_at(platform, line, text);
  if (found.trouble == Trouble::none) return std::nullopt;
  bool plain = found.trouble == Trouble::missing || found.trouble == Trouble::not_a_directory ||
               found.trouble == Trouble::could_not_look;
  std::string what = "the directory \"" + text + "\"" + (plain ? " " : ": ") + what_it_is(found.trouble, found.refusal);
  if (std::string run = what_a_run_does(line, found); !run.empty()) what += "; " + run;
  what += "; " + what_to_do(line, found.trouble);
  return ConfigurationProblem{line, configuration_line_name(line), what};
}

std::vector<ConfigurationProblem> directory_problems(Platform& platform, const std::vector<std::string>& lines) {
  std::vector<ConfigurationProblem> problems;
  for (int line : directory_lines) {
    if (static_cast<std::size_t>(line) > lines.size()) break;
    if (auto problem = directory_problem(platform, line, lines[static_cast<std::size_t>(line - 1)]))
      problems.push_back(*problem);
  }
  return problems;
}

std::string refusal_words(int refusal) {
  std::string_view words = reason_of_number(refusal);
  return words.empty() ? "failure " + std::to_string(refusal) : std::string(words);
}

}  // namespace zandrell
