#include "platform/posix_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// The errors that say a component of a path is not there as written.
bool component_missing(int error) { return error == ENOENT || error == ENOTDIR; }

Paths::NewNameRename rename_to_nothing(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return {Paths::NewNameRename::name_taken};
  if (!component_missing(errno)) return {Paths::NewNameRename::failed, errno};
  if (::rename(from.c_str(), to.c_str()) == 0) return {Paths::NewNameRename::renamed};
  if (!component_missing(errno)) return {Paths::NewNameRename::failed, errno};
  return {Paths::NewNameRename::name_taken};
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

Paths::Lookup Paths::look_up_entry(std::string_view path) const {
  Lookup found;
  found.native = literal(path);
  if (!found.native.empty()) {
    if (::lstat(found.native.c_str(), &found.st) == 0) {
      found.exists = true;
      return found;
    }
    found.native = resolve_missing(path);
  }
  found.exists = ::lstat(found.native.c_str(), &found.st) == 0;
  found.error = found.exists ? 0 : errno;
  return found;
}

int Paths::open(std::string_view path, int flags) const {
  flags |= O_CLOEXEC;
  std::string exact = literal(path);
  int fd = ::open(exact.c_str(), flags);
  if (fd >= 0 || !component_missing(errno)) return fd;
  std::string resolved = resolve(path);
  if (resolved == exact) {
    errno = ENOENT;
    return -1;
  }
  return ::open(resolved.c_str(), flags);
}

int Paths::create_new(std::string_view path, int flags) const {
  flags |= O_CLOEXEC;
  int fd = ::open(literal(path).c_str(), flags, 0666);
  if (fd < 0 && errno == ENOENT) fd = ::open(in_found_directory(path).c_str(), flags, 0666);
  return fd;
}

int Paths::open_directory(std::string_view directory) const {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  std::string native = literal(directory);
  int fd = ::open(native.empty() ? "." : native.c_str(), flags);
  if (fd >= 0 || native.empty() || !component_missing(errno)) return fd;
  int error = errno;
  std::string resolved = resolve(directory);
  if (resolved != native) return ::open(resolved.c_str(), flags);
  errno = error;
  return -1;
}

Paths::Listing Paths::open_listing(std::string_view directory) const {
  Listing listing{nullptr, literal(directory)};
  listing.dir = ::opendir(listing.native.empty() ? "." : listing.native.c_str());
  if (!listing.dir && !listing.native.empty() && component_missing(errno)) {
    int error = errno;
    std::string resolved = resolve(directory);
    if (resolved != listing.native) listing.dir = ::opendir((listing.native = resolved).c_str());
    else errno = error;  // the search for other letter case found nothing
  }
  return listing;
}

Paths::NewNameRename Paths::rename_to_new_name(std::string_view from, std::string_view to) const {
  NewNameRename done = rename_to_nothing(literal(from), literal(to));
  if (done.result != NewNameRename::name_taken) return done;
  return rename_to_nothing(in_found_directory(from), in_found_directory(to));
}

}  // namespace zandrell::posix
