#include "commit/finish_commit.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "commit/delete_taken_messages.h"

namespace zandrell {

// A slice's deletes are flushed before the next slice starts, so the
// slices cost one directory flush each beside the deletes themselves; a
// mark that fails leaves no message of a later slice behind, since every
// slice has its turn.
void finish_commit(Platform& platform, ActivityLog& log, std::span<const MessageToDelete> messages,
                   std::size_t progress_step) {
  const std::size_t count = messages.size();
  const std::size_t step = std::max<std::size_t>(progress_step, 1);
  std::exception_ptr first_failure;
  for (std::size_t start = 0; start < count; start += step) {
    const std::size_t end = std::min(count, start + step);
    DeletesDone done =
        delete_taken_messages(platform, log, messages.subspan(start, end - start), DeletingRun::recovering);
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
