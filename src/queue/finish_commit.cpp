#include "queue/finish_commit.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "queue/delete_taken_messages.h"

namespace zandrell {

// A slice's deletes are flushed before the next slice starts, so the
// slices cost one directory flush each beside the deletes themselves; a
// mark that fails leaves no message of a later slice behind, since every
// slice has its turn.
void finish_commit(Platform& platform, ActivityLog& log, const CommitRecord& record, std::size_t progress_step) {
  const std::size_t count = record.committed.value_or(0);
  const std::size_t step = std::max<std::size_t>(progress_step, 1);
  std::exception_ptr first_failure;
  std::vector<MessageToDelete> slice;
  slice.reserve(std::min(count, step));
  for (std::size_t start = 0; start < count; start += step) {
    const std::size_t end = std::min(count, start + step);
    slice.clear();
    for (std::size_t m = start; m < end; ++m)
      slice.push_back({record.messages[m].path, &record.messages[m].as_read, record.messages[m].attributes});
    DeletesDone done = delete_taken_messages(platform, log, slice, DeletingRun::recovering);
    if (done.failure && !first_failure) first_failure = done.failure;
    if (end < count) {
      platform.write_screen(log.stamp() + "Finishing the commit of the run that stopped: " + std::to_string(end) +
                            " of " + std::to_string(count) + " messages");
      platform.end_screen_line();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace zandrell
