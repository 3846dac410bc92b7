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

namespace zandrell {

// The blanks after an address of `address_length` characters in a progress
// line: up to the next multiple of 14 columns, counting the 18-character
// stamp; a full 14 when the address ends exactly on one.
std::size_t progress_fill(std::size_t address_length);

// The text of a progress line: "zone:net/node.point" in decimal, the
// `progress_fill` blanks, then the path.
std::string progress_text(const MessageRow& row, std::string_view path);

// The whole phase for rows 1 to taken_count() that have a queue name, each
// queuing its `row_entries`: "Writing Queue Entries.", then a progress line
// per file (a TIC file copied first, and reported by its copy's path), then
// each row's entry lines appended to `queue_dir` + `queue_name`; at the end
// every queue file written, and the directories of new names, are flushed
// to stable storage and the taken messages deleted (delete_taken_messages).
// Progress lines go to the log first, then the screen.
//
// A failure while appending cuts back the row being appended (its file as
// it was before the row); the rows before it are flushed and their
// messages deleted, and then the failure is passed on: the messages of
// that row and the rows after it stay, their queue names cleared. A
// failure while flushing takes back every line of the run (each file as it
// was at the start) and is passed on with every message kept.
void write_queue_entries(Platform& platform, const Settings& settings, ActivityLog& log,
                         MessageTable& table);

}  // namespace zandrell
