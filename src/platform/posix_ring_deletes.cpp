#include "platform/posix_ring_batches.h"

#if __has_include(<linux/io_uring.h>)
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/posix_private_names.h"
#include "platform/posix_remove_as_read.h"

namespace zandrell::posix {
namespace {

// What the look at a private name must tell to judge the file there.
constexpr unsigned needed = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME;

// The facts posix::facts_of gives for the same file's stat(2).
FileFacts facts_seen(const struct statx& seen, uid_t user) {
  FileFacts facts;
  facts.length = seen.stx_size;
  facts.read_only = (seen.stx_mode & S_IWUSR) == 0;
  facts.identity = {static_cast<std::uint64_t>(makedev(seen.stx_dev_major, seen.stx_dev_minor)), seen.stx_ino};
  facts.modified = {static_cast<std::int64_t>(seen.stx_mtime.tv_sec) * 1'000'000'000 + seen.stx_mtime.tv_nsec};
  facts.owned = seen.stx_uid == user;
  return facts;
}

// One delete under way: its file, its paths as the system takes them,
// and the results of its calls so far.
struct UnderWay {
  std::size_t index = 0;
  std::string name, hidden;
  struct statx seen {};
  int results_due = 0;
  int renamed = 0, looked = 0;  // 0 or the errno of the call
};

enum Call : std::uint64_t { rename_call, look_call, unlink_call };
std::uint64_t tag_of(std::size_t slot, Call call) { return slot * 4 + call; }

}  // namespace

// A file is handed to the ring only once its paths are made, so a lack
// of memory leaves it whole to the per-file code and nothing half done.
std::vector<LeftDelete> remove_through_ring(Ring& ring, std::span<FileToRemove> files,
                                            std::span<const std::size_t> order, const Paths& paths, uid_t user,
                                            std::size_t in_flight) {
  std::vector<LeftDelete> left;
  left.reserve(files.size());
  std::vector<UnderWay> slots(std::max<std::size_t>(std::min(in_flight, files.size()), 1));
  std::vector<std::size_t> free_slots;
  free_slots.reserve(slots.size());
  for (std::size_t s = slots.size(); s-- > 0;) free_slots.push_back(s);

  std::size_t next = 0;
  while (next < files.size() || free_slots.size() < slots.size()) {
    for (; next < files.size() && !free_slots.empty() && ring.room() >= 2; ++next) {
      std::size_t i = order.empty() ? next : order[next];
      FileToRemove& file = files[i];
      UnderWay& d = slots[free_slots.back()];
      if (file.left_by_a_stop) {
        left.push_back({i, DeleteLeft::whole});
        continue;
      }
      try {
        d.name = paths.literal(file.path());
        d.hidden = private_name(d.name, file.as_read->identity, 0);
      } catch (...) {
        left.push_back({i, DeleteLeft::whole});
        continue;
      }
      d.index = i;
      d.results_due = 2;
      ring.rename_then_look(d.name.c_str(), d.hidden.c_str(), d.seen, tag_of(free_slots.back(), rename_call),
                            tag_of(free_slots.back(), look_call));
      free_slots.pop_back();
    }
    if (free_slots.size() == slots.size()) {
      if (ring.failed())
        for (; next < files.size(); ++next) left.push_back({order.empty() ? next : order[next], DeleteLeft::whole});
      continue;
    }
    ring.wait();
    std::uint64_t tag = 0;
    int error = 0;
    while (ring.next_result(tag, error)) {
      std::size_t slot = static_cast<std::size_t>(tag / 4);
      UnderWay& d = slots[slot];
      --d.results_due;
      switch (static_cast<Call>(tag % 4)) {
        case rename_call: d.renamed = error; break;
        case look_call: d.looked = error; break;
        case unlink_call:
          if (error == 0) files[d.index].outcome = RemoveOutcome::removed;
          else left.push_back({d.index, DeleteLeft::at_private_name});
          break;
      }
      if (d.results_due > 0) continue;
      if (tag % 4 != unlink_call) {
        // The rename and the look are both in (in either order).
        const FileToRemove& file = files[d.index];
        FileFacts now = facts_seen(d.seen, user);
        if (d.renamed != 0) {
          left.push_back({d.index, component_missing(d.renamed) ? DeleteLeft::not_at_name : DeleteLeft::whole});
        } else if (d.looked != 0 || (d.seen.stx_mask & needed) != needed || !same_file(now, *file.as_read) ||
                   now.read_only || ring.room() == 0) {
          left.push_back({d.index, DeleteLeft::at_private_name});
        } else {
          d.results_due = 1;
          ring.unlink(d.hidden.c_str(), tag_of(slot, unlink_call));
          continue;
        }
      }
      free_slots.push_back(slot);
    }
  }
  return left;
}

}  // namespace zandrell::posix

#else  // no ring (posix_ring.cpp): never called, every file left whole

namespace zandrell::posix {
std::vector<LeftDelete> remove_through_ring(Ring&, std::span<FileToRemove> files, std::span<const std::size_t>,
                                            const Paths&, uid_t, std::size_t) {
  std::vector<LeftDelete> left;
  for (std::size_t i = 0; i < files.size(); ++i) left.push_back({i, DeleteLeft::whole});
  return left;
}
}  // namespace zandrell::posix

#endif
