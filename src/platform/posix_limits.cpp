#include "platform/posix_limits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace zandrell::posix {
namespace {

// More than any run keeps open: an unlimited process is told this.
constexpr std::size_t plenty = 1 << 20;

// The descriptors below `limit` open now, as the directory `listing` lists
// them (its own descriptor not counted); nullopt when it cannot be read.
// A descriptor at or above the limit (inherited from a parent with a
// higher one) takes no number a new file could get.
std::optional<std::size_t> listed_descriptors(const char* listing, std::size_t limit) {
  DIR* dir = ::opendir(listing);
  if (!dir) return std::nullopt;
  int own = ::dirfd(dir);
  std::size_t count = 0;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    unsigned long fd = std::strtoul(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    any = true;
    if (fd < limit && static_cast<long>(fd) != own) ++count;
  }
  ::closedir(dir);
  if (!any) return std::nullopt;
  return count;
}

// The descriptors open now, asking each number in turn below `limit`.
std::size_t probed_descriptors(std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t fd = 0; fd < std::min(limit, plenty); ++fd)
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++count;
  return count;
}

}  // namespace

std::size_t files_left_to_open() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return plenty;
  std::size_t most = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, plenty));
  std::optional<std::size_t> open = listed_descriptors("/dev/fd", most);
  if (!open) open = listed_descriptors("/proc/self/fd", most);
  if (!open) open = probed_descriptors(most);
  return most > *open ? most - *open : 0;
}

}  // namespace zandrell::posix
