#include "queue/open_queue_files.h"

namespace zandrell {

void OpenQueueFiles::append_row(const std::string& path, std::string_view lines) {
  auto found = open_.find(path);
  if (found == open_.end()) {
    // Bounded, so a run to thousands of destinations never runs out of
    // file handles; a file closed here is already on stable storage.
    if (open_.size() == most_open) flush_all(), open_.clear();
    found = open_.emplace(path, std::make_unique<AppendingFile>(platform_, path, Place::open_queue_file)).first;
  }
  AppendingFile& file = *found->second;
  if (!lines.empty()) file.append(lines, Place::write_queue_file);
  file.as_if_reopened();
}

void OpenQueueFiles::flush_all() {
  for (auto& [path, file] : open_) file->flush_to_disk(Place::flush_queue_file);
}

}  // namespace zandrell
