#include "queue/attached_file_copy.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/path_rules.h"

namespace zandrell {
namespace {

constexpr std::size_t piece_size = 32750;
// The running user owns the copy; without write permission for it the
// copy would be read-only, and the next copy of the name could never
// replace it.
constexpr std::uint32_t owner_write = 0200;

// A name for a file of the source directory itself: one that could match
// another file (wildcards), or name one in another directory (a
// separator, a drive), is none.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return false;
  if (std::find_if(name.begin(), name.end(), path_rules::is_separator) != name.end()) return false;
  return !(name.size() >= 2 && name[1] == ':') && name != "..";
}

// The source opened as itself, when the name is one to look for.
AttachedSource open_source(Platform& platform, std::string_view file_name, std::string_view source_dir) {
  if (!is_plain_name(file_name)) return {};
  return platform.open_attached_source(std::string(source_dir) + std::string(file_name));
}

}  // namespace

bool source_found(Platform& platform, std::string_view file_name, std::string_view source_dir) {
  return open_source(platform, file_name, source_dir).look == SourceLook::found;
}

PendingCopy::~PendingCopy() {
  file_.reset();
  if (created_ && !finished_) (void)target_.remove(temporary_);
}

File& PendingCopy::create(std::uint32_t permissions) {
  file_ = target_.create_new(temporary_, permissions, Place::create_copy);
  created_ = true;
  return *file_;
}

void PendingCopy::give_date(FileTime time) { dated_ = file_->set_modified_time(time); }

void PendingCopy::finish() {
  file_.reset();
  target_.rename(temporary_, name_, Place::replace_copy);
  finished_ = true;
}

CopyOutcome start_attached_file_copy(Platform& platform, std::string_view file_name, std::string_view source_dir,
                                     AttachTargetDirectory& target, std::unique_ptr<PendingCopy>& written) {
  AttachedSource source = open_source(platform, file_name, source_dir);
  // A source the system could not look at is as good as missing: what it
  // holds cannot be copied.
  if (source.look != SourceLook::found) return CopyOutcome::not_found;
  std::optional<FileTime> time = source.file->modified_time();
  if (!time) return CopyOutcome::no_date;

  // No wider than the source, nor than the target it replaces.
  std::uint32_t permissions = source.permissions;
  if (std::optional<std::uint32_t> old = target.permissions_of(file_name, Place::create_copy)) permissions &= *old;
  // Made before the file, so that a failure from here on removes it.
  auto copy = std::make_unique<PendingCopy>(target, std::string(file_name),
                                            std::string(file_name) + std::string(copy_temporary_suffix));
  File& file = copy->create(permissions | owner_write);
  // A short piece is the last: a TIC file of a few KB is one read and one
  // write, with no call to learn its length.
  for (std::uint64_t offset = 0;; offset += piece_size) {
    std::string piece = source.file->read_at(offset, piece_size, Place::read_attached_file);
    if (!piece.empty()) file.write_at(offset, piece, Place::write_copy);
    if (piece.size() < piece_size) break;
  }
  // A date the system refuses to set does not stop the copy; the copy
  // says so (PendingCopy::dated).
  copy->give_date(*time);
  written = std::move(copy);
  return CopyOutcome::copied;
}

}  // namespace zandrell
