#pragma once
// The attach target directory as the TIC copies of one run see it. Its
// names are read once, at the first copy, and kept up to date by the
// copies themselves, so a copy's new names (its temporary one and its own)
// are made without a search of a directory that may hold thousands of
// earlier copies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace zandrell {

class AttachTargetDirectory {
 public:
  // `directory`: the `attach_target_dir` setting, a prefix of every path.
  AttachTargetDirectory(Platform& platform, std::string directory);

  // The path of `name` in the directory.
  std::string path_of(std::string_view name) const { return directory_ + std::string(name); }

  // A new file at path_of(name) with `permissions` (create_exclusive),
  // never a file or link that was there: one there already (a copy a
  // crash stopped, a link planted there) is removed first, not followed;
  // failure::file_exists at `place` when something is there again at once.
  [[nodiscard]] std::unique_ptr<File> create_new(std::string_view name, std::uint32_t permissions, Place place);
  // The permission bits of path_of(name) (permissions_of); nullopt when the
  // directory does not hold it.
  std::optional<std::uint32_t> permissions_of(std::string_view name, Place place);
  // rename_file of path_of(from) (a name made by create_new) to path_of(to).
  void rename(std::string_view from, std::string_view to, Place place);
  // remove_file of path_of(name). Never throws (destructors call it).
  RemoveOutcome remove(std::string_view name);

 private:
  // The name as the directory holds it, in any letter case; nullopt for a
  // name it does not hold. A name this cannot vouch for (one in a
  // subdirectory, or a hidden one, which a search does not list) is
  // treated as held under the name as written, so the platform's own
  // look-up decides. The first use reads the directory's names: a search
  // that could not look throws at `place`, never taken for an empty
  // directory (a copy made beside a file of its name in other letter case).
  std::optional<std::string> held_name(std::string_view name, Place place);

  Platform& platform_;
  std::string directory_;
  // case_key of a name -> the name as held; read at the first use.
  std::optional<std::unordered_map<std::string, std::string>> names_;
};

}  // namespace zandrell
