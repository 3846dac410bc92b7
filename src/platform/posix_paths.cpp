#include "platform/posix_paths.h"

#include <dirent.h>

#include <vector>

#include "platform/path_rules.h"

namespace zandrell::posix {
namespace {

bool exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// The name in `directory` that equals `name` ignoring case, or `name` itself.
std::string find_entry(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return name;
  std::string found = name;
  while (dirent* entry = ::readdir(dir)) {
    if (path_rules::same_name_ignoring_case(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

Paths::Paths(std::string working_directory) : base_(std::move(working_directory)) {
  if (!base_.empty() && base_.back() != '/') base_ += '/';
}

std::string Paths::literal(std::string_view path) const {
  std::string native;
  if (path.empty() || !path_rules::is_separator(path.front())) native = base_;
  for (char c : path) native += path_rules::is_separator(c) ? '/' : c;
  return native;
}

std::string Paths::resolve(std::string_view path) const {
  std::string native = literal(path);
  if (native.empty() || exists(native)) return native;
  return resolve_missing(path);
}

std::string Paths::resolve_missing(std::string_view path) const {
  std::vector<std::string> parts = path_rules::components(path);
  std::string built = path.empty() || !path_rules::is_separator(path.front()) ? base_ : "";
  bool as_written = true;  // `built` is still the literal path's beginning
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      built += part;
    } else if (!(last && as_written) && exists(built + part)) {
      built += part;
    } else {
      // The last component of a path kept as written so far is the
      // literal path itself, known to be missing: straight to the search.
      std::string entry = find_entry(built, part);
      as_written = as_written && entry == part;
      built += entry;
    }
    if (!last) built += '/';
  }
  return built;
}

std::string Paths::in_found_directory(std::string_view path) const {
  auto [directory, name] = path_rules::split_directory(path);
  return resolve(directory) + std::string(name);
}

Paths::Lookup Paths::look_up(std::string_view path) const {
  Lookup found;
  found.native = literal(path);
  if (found.native.empty()) return found;
  if (::lstat(found.native.c_str(), &found.st) == 0) {
    found.exists = !S_ISLNK(found.st.st_mode) || ::stat(found.native.c_str(), &found.st) == 0;
    return found;
  }
  std::string exact = found.native;
  found.native = resolve_missing(path);
  // Nothing matched ignoring case either: nothing is there.
  found.exists = found.native != exact && ::stat(found.native.c_str(), &found.st) == 0;
  return found;
}

}  // namespace zandrell::posix
