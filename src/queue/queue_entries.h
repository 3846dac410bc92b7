#pragma once
// Writing the queue entries: the progress lines, the TIC copies, and one
// line per attached file appended to the destination's queue file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "log/activity_log.h"
#include "intake/message_table.h"
#include "platform/platform.h"

namespace zandrell {

// "C T " (crash), else "H T " (hold), else "I T " (immediate == 1), else "N T ".
std::string_view priority_prefix(std::uint16_t attributes, std::uint8_t immediate);

// The file's name in a queue entry: of the path's last 12 characters, the
// text after the last "\" (all 12 when they hold none).
std::string name_part(std::string_view path);

// The name a TIC file is copied under: the last 12 characters of an
// attached file whose path ends in "TIC"; nullopt for any other file.
std::optional<std::string> tic_copy_name(std::string_view attach_name);

// The queue entry line for the attached file at `path`, without its CR LF:
// `prefix` + path + " " + `name_part`(path) + " K".
std::string queue_entry(std::string_view prefix, std::string_view path);

// The blanks after an address of `address_length` characters in a progress
// line: up to the next multiple of 14 columns, counting the 18-character
// stamp; a full 14 when the address ends exactly on one.
std::size_t progress_fill(std::size_t address_length);

// The text of a progress line: "zone:net/node.point" in decimal, the
// `progress_fill` blanks, then the path.
std::string progress_text(const MessageRow& row, std::string_view path);

// The whole phase for rows 1 to taken_count() that have a queue name:
// "Writing Queue Entries.", then a progress line per attached file (TIC
// files copied first, and named by their copy), then each row's entry lines
// appended to `queue_dir` + `queue_name`; at the end every queue file
// written, and the directories of new names, are flushed to stable storage.
// Progress lines go to the log first, then the screen.
void write_queue_entries(Platform& platform, const Settings& settings, ActivityLog& log,
                         MessageTable& table);

}  // namespace zandrell
