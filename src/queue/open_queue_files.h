#pragma once
// The queue files of one run, each opened once and kept open while rows
// are appended, so that many messages to few destinations cost one open
// per destination. What ends up in every file, and in what order, is
// exactly what opening and closing it for every row would give.

#include <map>
#include <memory>
#include <string>

#include "log/appending_file.h"
#include "platform/platform.h"

namespace zandrell {

class OpenQueueFiles {
 public:
  explicit OpenQueueFiles(Platform& platform) : platform_(platform) {}

  // Appends one row's entry lines (possibly none: the file is still
  // created) to the queue file at `path`, as a row written on its own
  // would: from where a fresh open of the file would start.
  void append_row(const std::string& path, std::string_view lines);

  // Flushes every queue file written in the run to stable storage.
  void flush_all();

 private:
  // Files kept open at the most; past that, all are flushed and closed.
  static constexpr std::size_t most_open = 256;

  Platform& platform_;
  std::map<std::string, std::unique_ptr<AppendingFile>> open_;
};

}  // namespace zandrell
