#pragma once
// The deletes and Sent marks of a committed commit record, done by the
// next run when the run that committed stopped before it finished them
// (recover_commit.h).

#include <cstddef>
#include <span>

#include "log/activity_log.h"
#include "platform/platform.h"
#include "commit/delete_taken_messages.h"

namespace zandrell {

// How many messages a finishing run deletes between two of its progress
// lines: a commit of more than this many shows its progress on the screen.
inline constexpr std::size_t finish_progress_step = 5000;

// Deletes `messages` (those of a committed record whose lines stand), or
// marks them sent, as delete_taken_messages does for a recovering run, in slices of
// `progress_step` messages; after each slice but the last, a stamped line
// on the screen only (the log keeps the recovery's one line):
// "Finishing the commit of the run that stopped: 5000 of 31990 messages".
// Every slice has its turn whatever fails before it; then the first
// failure met is thrown, the record kept.
void finish_commit(Platform& platform, ActivityLog& log, std::span<const MessageToDelete> messages,
                   std::size_t progress_step = finish_progress_step);

}  // namespace zandrell
