#include "commit/queue_directory_names.h"

#include "platform/path_rules.h"

namespace zandrell {

// What the listing does not show (a directory, a hidden file, a link to
// nothing of that name) is met by the open itself, which then opens it
// the usual way; a name another program gives a file meanwhile in other
// letter case is not seen, as a search just before it would not see it.
std::unique_ptr<File> QueueDirectoryNames::open(std::string_view path, Place place) {
  path_rules::DirectoryAndName parts = path_rules::split_directory(path);
  if (!path_rules::listed_by_search(parts.name)) return platform_.open_for_update_alone(path, place);
  std::string directory(parts.directory);
  auto listed = names_.find(directory);
  if (listed == names_.end()) {
    std::unordered_set<std::string> names;
    for (const std::string& name : platform_.find_files(directory + "*", place)) names.insert(path_rules::case_key(name));
    listed = names_.emplace(directory, std::move(names)).first;
  }
  bool known = !listed->second.insert(path_rules::case_key(parts.name)).second;
  if (known) return platform_.open_for_update_alone(path, place);
  try {
    return platform_.open_new_for_update_alone(path, place);
  } catch (...) {
    listed->second.erase(path_rules::case_key(parts.name));
    throw;
  }
}

}  // namespace zandrell
