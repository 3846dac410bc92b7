#pragma once
// The look-ups of one batch of deletes (Platform::remove_files_as_read) on
// POSIX systems. A path not there as written is looked for ignoring letter
// case in a listing of its directory read once for the whole batch, not
// once for each such path: a run finishing the deletes of a run that was
// stopped half way through them looks for thousands of messages already
// gone (and for their private names), and a directory read for each of
// them made that run's time grow with the square of the messages.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/posix_paths.h"

namespace zandrell::posix {

class ListedNames {
 public:
  explicit ListedNames(const Paths& paths) : paths_(paths) {}

  // What Paths::look_up(path) finds (a final symbolic link followed), the
  // names not there as written matched ignoring case against the listing
  // of their directory. May be called from the batch's threads at once.
  Paths::Lookup look_up(std::string_view path);

 private:
  // A directory of the batch as found ignoring case ("" or ending in "/"),
  // and its names by path_rules::case_key.
  struct Listing {
    std::string native;
    std::unordered_map<std::string, std::string> names;
  };
  // The listing of `directory` (a directory text), or nullptr with `error`
  // the errno of a look that failed: the names are then unknown, never
  // taken for none.
  const Listing* listing_of(std::string_view directory, int& error);

  const Paths& paths_;
  std::mutex reading_;
  std::map<std::string, Listing, std::less<>> listings_;
};

}  // namespace zandrell::posix
