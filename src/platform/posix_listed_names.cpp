#include "platform/posix_listed_names.h"

#include <dirent.h>

#include <cerrno>

#include "platform/path_rules.h"

namespace zandrell::posix {
namespace {

// The status of the file at `native`, a final symbolic link followed.
void look_at(Paths::Lookup& found) {
  if (::lstat(found.native.c_str(), &found.st) != 0) {
    found.error = errno;
    return;
  }
  found.exists = !S_ISLNK(found.st.st_mode) || ::stat(found.native.c_str(), &found.st) == 0;
  found.error = found.exists ? 0 : errno;
}

}  // namespace

// The listing is read once, the first time a path of the batch is not
// there as written, and stays as it was then. A name it lacks and that is
// not there as written either can only have come since from another
// program, and then it is not the file a delete looks for: the batch's own
// renames are to and from names each tried as written first. A listing
// that could not be read is not kept: the next look tries again.
const ListedNames::Listing* ListedNames::listing_of(std::string_view directory, int& error) {
  std::lock_guard<std::mutex> turn(reading_);
  auto known = listings_.find(directory);
  if (known != listings_.end()) return &known->second;
  Listing listing;
  Paths::Resolved found = paths_.resolve(directory);
  if (found.error != 0) {
    error = found.error;
    return nullptr;
  }
  listing.native = found.native;
  if (!listing.native.empty() && listing.native.back() != '/') listing.native += '/';
  int failed = 0;
  DIR* dir = ::opendir(listing.native.empty() ? "." : listing.native.c_str());
  if (!dir) {
    // A directory that is not there holds nothing.
    if (!component_missing(errno)) failed = errno;
  } else {
    struct Closer {
      DIR* dir;
      ~Closer() { ::closedir(dir); }
    } closer{dir};
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (!entry) {
        failed = errno;
        break;
      }
      // The first of names alike but for letter case, as a search finds it.
      listing.names.try_emplace(path_rules::case_key(entry->d_name), entry->d_name);
    }
  }
  if (failed != 0) {
    error = failed;
    return nullptr;
  }
  return &listings_.emplace(std::string(directory), std::move(listing)).first->second;
}

Paths::Lookup ListedNames::look_up(std::string_view path) {
  Paths::Lookup found;
  found.native = paths_.literal(path);
  if (found.native.empty()) {
    found.error = ENOENT;
    return found;
  }
  look_at(found);
  if (found.exists || !component_missing(found.error)) return found;

  auto [directory, name] = path_rules::split_directory(path);
  const Listing* listing = listing_of(directory, found.error);
  if (!listing) return found;
  auto entry = listing->names.find(path_rules::case_key(name));
  if (entry == listing->names.end()) return found;  // as the look as written left it
  found.native = listing->native + entry->second;
  look_at(found);
  return found;
}

}  // namespace zandrell::posix
