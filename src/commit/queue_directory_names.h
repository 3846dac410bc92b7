#pragma once
// The names in the directories of the run's queue files, each directory
// listed once for the run, the first time a queue file in it is opened: a
// queue file the directory does not hold is then made without a search of
// the whole directory for its name in other letter case, which every new
// queue file would cost otherwise (Platform::open_new_for_update_alone).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/platform.h"

namespace zandrell {

class QueueDirectoryNames {
 public:
  explicit QueueDirectoryNames(Platform& platform) : platform_(platform) {}

  // The file at `path` opened as Platform::open_for_update_alone opens it
  // (created when missing): made under its name as written, without a
  // search, when its directory's listing did not hold the name in any
  // letter case and the run has not opened it since. A listing that could
  // not look throws at `place`, and the next open lists again.
  std::unique_ptr<File> open(std::string_view path, Place place);

 private:
  Platform& platform_;
  // For each directory text, the case keys (path_rules::case_key) of the
  // names it listed and of those the run opened since.
  std::unordered_map<std::string, std::unordered_set<std::string>> names_;
};

}  // namespace zandrell
