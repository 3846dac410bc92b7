#include "queue/attach_target_directory.h"

#include "platform/path_rules.h"

namespace zandrell {

AttachTargetDirectory::AttachTargetDirectory(Platform& platform, std::string directory)
    : platform_(platform), directory_(std::move(directory)) {}

std::optional<std::string> AttachTargetDirectory::held_name(std::string_view name, Place place) {
  if (!path_rules::listed_by_search(name)) return std::string(name);
  if (!names_) {
    // Kept only once the whole directory is read: a search that could not
    // look has thrown, and the next copy asks again.
    std::unordered_map<std::string, std::string> names;
    for (std::string& held : platform_.find_files(directory_ + "*", place))
      names.emplace(path_rules::case_key(held), std::move(held));
    names_ = std::move(names);
  }
  auto found = names_->find(path_rules::case_key(name));
  if (found == names_->end()) return std::nullopt;
  return found->second;
}

std::unique_ptr<File> AttachTargetDirectory::create_new(std::string_view name, std::uint32_t permissions,
                                                        Place place) {
  if (std::optional<std::string> held = held_name(name, place)) (void)remove(*held);
  std::string path = path_of(name);
  std::unique_ptr<File> file = platform_.create_exclusive(path, permissions, place);
  if (!file) {
    // What the listing does not show (a link to nothing) or what came
    // since.
    (void)platform_.remove_file(path);
    file = platform_.create_exclusive(path, permissions, place);
  }
  if (!file) throw Failure(failure::file_exists, place, path, "something the run may not remove stands at that name");
  if (path_rules::listed_by_search(name)) names_->emplace(path_rules::case_key(name), std::string(name));
  return file;
}

std::optional<std::uint32_t> AttachTargetDirectory::permissions_of(std::string_view name, Place place) {
  std::optional<std::string> held = held_name(name, place);
  if (!held) return std::nullopt;
  return platform_.permissions_of(path_of(*held), place);
}

void AttachTargetDirectory::rename(std::string_view from, std::string_view to, Place place) {
  std::string source = held_name(from, place).value_or(std::string(from));
  if (std::optional<std::string> held = held_name(to, place)) {
    platform_.rename_file(path_of(source), path_of(*held), place);
  } else {
    platform_.rename_file_to_new_name(path_of(source), path_of(to), place);
    names_->emplace(path_rules::case_key(to), std::string(to));
  }
  if (path_rules::listed_by_search(from)) names_->erase(path_rules::case_key(from));
}

// Never throws: a directory not read yet is not read now, and the
// platform's own look-up finds the name; out of memory is a refusal.
RemoveOutcome AttachTargetDirectory::remove(std::string_view name) try {
  std::string held(name);
  if (names_ && path_rules::listed_by_search(name)) {
    auto found = names_->find(path_rules::case_key(name));
    if (found != names_->end()) held = found->second;
  }
  RemoveOutcome outcome = platform_.remove_file(path_of(held));
  if (outcome != RemoveOutcome::refused && names_ && path_rules::listed_by_search(name))
    names_->erase(path_rules::case_key(name));
  return outcome;
} catch (...) {
  return RemoveOutcome::refused;
}

}  // namespace zandrell
