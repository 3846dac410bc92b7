#include "queue/attach_target_directory.h"

#include <algorithm>

#include "platform/path_rules.h"

namespace zandrell {
namespace {

// A name a search of the directory itself lists when it is there.
bool listed_by_search(std::string_view name) {
  return !name.empty() && name.front() != '.' &&
         std::find_if(name.begin(), name.end(), path_rules::is_separator) == name.end();
}

}  // namespace

AttachTargetDirectory::AttachTargetDirectory(Platform& platform, std::string directory)
    : platform_(platform), directory_(std::move(directory)) {}

std::optional<std::string> AttachTargetDirectory::held_name(std::string_view name) {
  if (!listed_by_search(name)) return std::string(name);
  if (!names_) {
    names_.emplace();
    for (std::string& held : platform_.find_files(directory_ + "*"))
      names_->emplace(path_rules::case_key(held), std::move(held));
  }
  auto found = names_->find(path_rules::case_key(name));
  if (found == names_->end()) return std::nullopt;
  return found->second;
}

std::unique_ptr<File> AttachTargetDirectory::create_new(std::string_view name, std::uint32_t permissions,
                                                        Place place) {
  if (std::optional<std::string> held = held_name(name)) (void)remove(*held);
  std::string path = path_of(name);
  std::unique_ptr<File> file = platform_.create_exclusive(path, permissions, place);
  if (!file) {
    // What the listing does not show (a link to nothing) or what came
    // since.
    (void)platform_.remove_file(path);
    file = platform_.create_exclusive(path, permissions, place);
  }
  if (!file) throw Failure(failure::file_exists, place);
  if (listed_by_search(name)) names_->emplace(path_rules::case_key(name), std::string(name));
  return file;
}

std::optional<std::uint32_t> AttachTargetDirectory::permissions_of(std::string_view name, Place place) {
  std::optional<std::string> held = held_name(name);
  if (!held) return std::nullopt;
  return platform_.permissions_of(path_of(*held), place);
}

void AttachTargetDirectory::rename(std::string_view from, std::string_view to, Place place) {
  std::string source = held_name(from).value_or(std::string(from));
  if (std::optional<std::string> held = held_name(to)) {
    platform_.rename_file(path_of(source), path_of(*held), place);
  } else {
    platform_.rename_file_to_new_name(path_of(source), path_of(to), place);
    names_->emplace(path_rules::case_key(to), std::string(to));
  }
  if (listed_by_search(from)) names_->erase(path_rules::case_key(from));
}

RemoveOutcome AttachTargetDirectory::remove(std::string_view name) {
  std::string held = held_name(name).value_or(std::string(name));
  RemoveOutcome outcome = platform_.remove_file(path_of(held));
  if (outcome != RemoveOutcome::refused && listed_by_search(name)) names_->erase(path_rules::case_key(name));
  return outcome;
}

}  // namespace zandrell
