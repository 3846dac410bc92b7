#include "platform/posix_batch_directories.h"

#include <unistd.h>

#include <set>

#include "platform/path_rules.h"

namespace zandrell::posix {

// A batch's files mostly share one directory (the netmail directory), so
// the directories are few; a directory tried and not opened is not tried
// again for the next file in it. Without memory for more, the files left
// go by their paths. A directory not there is left to the calls on the
// paths, which find it in other letter case or find nothing, as without
// the batch.
BatchDirectories::BatchDirectories(const Paths& paths, std::span<const FileToRemove> files,
                                   std::size_t descriptors) {
  try {
    std::set<std::string, std::less<>> tried;
    std::string path;
    for (const FileToRemove& file : files) {
      if (opened_.size() >= descriptors) break;
      path.assign(file.directory).append(file.name);
      std::string_view directory = path_rules::split_directory(path).directory;
      if (!tried.emplace(directory).second) continue;
      int fd = paths.open_directory(directory);
      if (fd < 0 && !component_missing(errno)) unknown_.emplace(directory);
      if (fd < 0) continue;
      try {
        opened_.emplace(directory, fd);
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
  } catch (...) {
  }
}

BatchDirectories::~BatchDirectories() {
  for (const auto& [directory, fd] : opened_) ::close(fd);
}

int BatchDirectories::descriptor(std::string_view directory) const {
  auto found = opened_.find(directory);
  if (found != opened_.end()) return found->second;
  return unknown_.contains(directory) ? could_not_look : not_open;
}

}  // namespace zandrell::posix
