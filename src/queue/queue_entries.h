#pragma once
// Writing the queue entries: the progress lines, the TIC copies, and one
// line per attached file appended to the destination's queue file.

#include <cstddef>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "log/activity_log.h"
#include "intake/message_table.h"
#include "platform/platform.h"
#include "commit/listed_files.h"

namespace zandrell {

// The blanks after an address of `address_length` characters in a progress
// line: up to the next multiple of 14 columns, counting the 18-character
// stamp; a full 14 when the address ends exactly on one.
std::size_t progress_fill(std::size_t address_length);

// The text of a progress line: "zone:net/node.point" in decimal, the
// `progress_fill` blanks, then the path.
std::string progress_text(const Routing& row, std::string_view path);

// The whole phase for rows 1 to taken_count() that have a queue name
// (`queue_file_name`), each queuing its `row_entries`: "Writing Queue
// Entries.", then a progress line per file (a TIC file copied first, and reported by its copy's path), then
// each row's entry lines appended to `queue_dir` + that name, and the
// commit: every queue file written, the directories of new names, flushed
// to stable storage, and the taken messages deleted (queue_commit.h, which
// also says how a failure is handled and how a commit record makes a kill
// at any point recoverable). Progress lines go to the log first, then the
// screen. `listed` is told that the phase has begun, how many files it
// lists, and (by the commit) how many of them are queued.
void write_queue_entries(Platform& platform, const Settings& settings, ActivityLog& log,
                         MessageTable& table, ListedFiles& listed);

}  // namespace zandrell
