#pragma once
// The directories of one batch of deletes (Platform::remove_files_as_read)
// on POSIX systems, each opened once for the whole batch, so that each
// delete names its file by the directory's descriptor and its bare name:
// the system then walks no path for it, where a call on a whole path
// walks every component of it, each time.

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {

class BatchDirectories {
 public:
  // Opens the directory of each file of `files` (found as
  // Paths::open_directory finds it), at most `descriptors` of them.
  BatchDirectories(const Paths& paths, std::span<const FileToRemove> files, std::size_t descriptors);
  ~BatchDirectories();
  BatchDirectories(const BatchDirectories&) = delete;
  BatchDirectories& operator=(const BatchDirectories&) = delete;

  // How many descriptors the batch holds open.
  std::size_t open() const { return opened_.size(); }

  // The descriptor of `directory` (a directory text as
  // path_rules::split_directory gives it from a file's path), or:
  // `not_open` when it was not opened (not there, or no descriptor was
  // left for it): its files go by their whole paths; `could_not_look`
  // when the system could not open it (a failing disk, no permission, a
  // search in other letter case that could not read a directory): its
  // files cannot be looked at, never "not there". May be called from the
  // batch's threads at once.
  static constexpr int not_open = -1;
  static constexpr int could_not_look = -2;
  int descriptor(std::string_view directory) const;

 private:
  std::map<std::string, int, std::less<>> opened_;
  std::set<std::string, std::less<>> unknown_;
};

}  // namespace zandrell::posix
