#pragma once
// What one taken message becomes in the queue: the attached files its
// subject names, each with the path it is reported and queued under and
// its queue entry line, and for a TIC file the copy it is queued as. The
// queue phase acts on this account; `zrsetup --explain` tells it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "intake/message_table.h"

namespace zandrell {

// "C T " (crash), else "H T " (hold), else "I T " (immediate == 1), else "N T ".
std::string_view priority_prefix(std::uint16_t attributes, std::uint8_t immediate);

// The file's name in a queue entry: of the path's last 12 characters, the
// text after the last "\" or "/" (all 12 when they hold neither).
std::string name_part(std::string_view path);

// The copy a TIC file (a path ending in "TIC") is queued as.
struct TicCopy {
  std::string name;    // the path's last 12 characters: its name in both directories
  std::string source;  // `attach_source_dir` + name: the file copied
};

struct QueuedFile {
  // The path reported and queued: the attached file's own, or for a TIC
  // file its copy's, `attach_target_dir` + the copy's name (the path
  // AttachTargetDirectory::path_of gives that name).
  std::string path;
  // The queue entry line, without its CR LF: the row's `priority_prefix` +
  // path + " " + `name_part`(path) + " K".
  std::string entry;
  std::optional<TicCopy> copy;  // set for a TIC file only
};

// The files `row` queues, in the order its subject names them: one per
// non-empty piece of `split_subject`(attach_names), however many there
// are, so no attached file is dropped. Changes nothing and touches no file.
std::vector<QueuedFile> row_entries(const Routing& row, std::string_view attach_names, const Settings& settings);
inline std::vector<QueuedFile> row_entries(const MessageRow& row, const Settings& settings) {
  return row_entries(row, row.attach_names, settings);
}
inline std::vector<QueuedFile> row_entries(const TakenMessage& row, const Settings& settings) {
  return row_entries(row, row.attach_names, settings);
}

}  // namespace zandrell
