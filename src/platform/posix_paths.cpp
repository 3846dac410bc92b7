#include "platform/posix_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/path_rules.h"

namespace zandrell::posix {

bool component_missing(int error) { return error == ENOENT || error == ENOTDIR; }

namespace {

// 0 when something is at `native`, else the errno of the look.
int look_at(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0 ? 0 : errno;
}

// The name in `directory` that equals `name` ignoring case, `name` itself
// when none does, or why the directory could not be read. A directory that
// is not there holds nothing; one that cannot be opened or read (too many
// files open, a failing disk, no permission) is not taken for one that
// holds no such name.
Paths::Resolved find_entry(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) {
    int error = errno;  // before the copy of the name, which may set it
    return {name, component_missing(error) ? 0 : error};
  }
  Paths::Resolved found{name};
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      found.error = errno;
      break;
    }
    if (path_rules::same_name_ignoring_case(entry->d_name, name)) {
      found.native = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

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

Paths::Resolved Paths::resolve(std::string_view path) const {
  std::string native = literal(path);
  if (native.empty()) return {native};
  int error = look_at(native);
  if (error == 0) return {native};
  if (!component_missing(error)) return {native, error};
  return resolve_missing(path);
}

Paths::Resolved Paths::resolve_missing(std::string_view path) const {
  std::vector<std::string> parts = path_rules::components(path);
  Resolved built{path.empty() || !path_rules::is_separator(path.front()) ? base_ : ""};
  bool as_written = true;  // `built` is still the literal path's beginning
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      built.native += part;
    } else {
      // The last component of a path kept as written so far is the literal
      // path itself, known to be missing: straight to the search.
      int error = last && as_written ? ENOENT : look_at(built.native + part);
      if (error == 0) {
        built.native += part;
      } else if (!component_missing(error)) {
        built.native += part;
        built.error = error;
      } else {
        Resolved entry = find_entry(built.native, part);
        as_written = as_written && entry.native == part;
        built.native += entry.native;
        built.error = entry.error;
      }
    }
    if (!last) built.native += '/';
    if (built.error != 0) break;
  }
  return built;
}

Paths::Resolved Paths::in_found_directory(std::string_view path) const {
  auto [directory, name] = path_rules::split_directory(path);
  Resolved found = resolve(directory);
  found.native += name;
  return found;
}

Paths::Lookup Paths::look_up(std::string_view path) const {
  Lookup found;
  found.native = literal(path);
  if (found.native.empty()) {
    found.error = ENOENT;
    return found;
  }
  if (::lstat(found.native.c_str(), &found.st) == 0) {
    found.exists = !S_ISLNK(found.st.st_mode) || ::stat(found.native.c_str(), &found.st) == 0;
    found.error = found.exists ? 0 : errno;
    return found;
  }
  found.error = errno;
  if (!component_missing(found.error)) return found;
  std::string exact = found.native;
  Resolved resolved = resolve_missing(path);
  found.native = resolved.native;
  if (resolved.error != 0) {
    found.error = resolved.error;
  } else if (found.native == exact) {
    found.error = ENOENT;  // nothing matched ignoring case either
  } else {
    found.exists = ::stat(found.native.c_str(), &found.st) == 0;
    found.error = found.exists ? 0 : errno;
  }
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
    found.error = errno;
    if (!component_missing(found.error)) return found;
    std::string exact = std::move(found.native);
    Resolved resolved = resolve_missing(path);
    found.native = resolved.native;
    if (resolved.error != 0) {
      found.error = resolved.error;
      return found;
    }
    // Nothing matched ignoring case either: the look as written said so.
    if (found.native == exact) return found;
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
  // Without O_NOFOLLOW a link to nothing fails as nothing there does, and
  // the look as written tells the two apart; with it, the link fails the
  // open otherwise (ELOOP), and nothing is there as written.
  Resolved resolved = (flags & O_NOFOLLOW) != 0 && !path.empty() ? resolve_missing(path) : resolve(path);
  if (resolved.error != 0 || resolved.native == exact) {
    errno = resolved.error != 0 ? resolved.error : ENOENT;
    return -1;
  }
  return ::open(resolved.native.c_str(), flags);
}

int Paths::create_new(std::string_view path, int flags, mode_t mode) const {
  flags |= O_CLOEXEC;
  int fd = ::open(literal(path).c_str(), flags, mode);
  if (fd >= 0 || errno != ENOENT) return fd;
  Resolved found = in_found_directory(path);
  if (found.error != 0) {
    errno = found.error;
    return -1;
  }
  return ::open(found.native.c_str(), flags, mode);
}

int Paths::open_directory(std::string_view directory) const {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  std::string native = literal(directory);
  int fd = ::open(native.empty() ? "." : native.c_str(), flags);
  if (fd >= 0 || native.empty() || !component_missing(errno)) return fd;
  int error = errno;
  Resolved resolved = resolve(directory);
  if (resolved.error != 0) error = resolved.error;
  else if (resolved.native != native) return ::open(resolved.native.c_str(), flags);
  errno = error;
  return -1;
}

Paths::Listing Paths::open_listing(std::string_view directory) const {
  Listing listing{nullptr, literal(directory)};
  listing.dir = ::opendir(listing.native.empty() ? "." : listing.native.c_str());
  if (!listing.dir && !listing.native.empty() && component_missing(errno)) {
    int error = errno;
    Resolved resolved = resolve(directory);
    if (resolved.error != 0) errno = resolved.error;
    else if (resolved.native != listing.native) listing.dir = ::opendir((listing.native = resolved.native).c_str());
    else errno = error;  // the search for other letter case found nothing
  }
  return listing;
}

Paths::NewNameRename Paths::rename_to_new_name(std::string_view from, std::string_view to) const {
  NewNameRename done = rename_to_nothing(literal(from), literal(to));
  if (done.result != NewNameRename::name_taken) return done;
  Resolved source = in_found_directory(from), target = in_found_directory(to);
  if (int error = source.error != 0 ? source.error : target.error) return {NewNameRename::failed, error};
  return rename_to_nothing(source.native, target.native);
}

}  // namespace zandrell::posix
