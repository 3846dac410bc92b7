#include "queue/attached_file_copy.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/path_rules.h"

namespace zandrell {
namespace {

constexpr std::size_t piece_size = 32750;
constexpr std::string_view temporary_suffix = ".ZR$";

// A name that could match another file than its own (wildcards), or reach
// outside the source and target directories.
bool is_contained_name(std::string_view name) {
  if (name.find_first_of("*?") != std::string_view::npos) return false;
  if (name.empty() || path_rules::is_separator(name.front())) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  for (const std::string& part : path_rules::components(name))
    if (part == "..") return false;
  return true;
}

}  // namespace

bool source_found(Platform& platform, std::string_view file_name, std::string_view source_dir) {
  return is_contained_name(file_name) &&
         !platform.find_files(std::string(source_dir) + std::string(file_name), Place::open_attached_file).empty();
}

PendingCopy::~PendingCopy() {
  file_.reset();
  if (!finished_) (void)target_.remove(temporary_);
}

File& PendingCopy::create() {
  file_ = target_.create(temporary_, Place::create_copy);
  return *file_;
}

void PendingCopy::finish() {
  file_.reset();
  target_.rename(temporary_, name_, Place::replace_copy);
  finished_ = true;
}

CopyOutcome start_attached_file_copy(Platform& platform, std::string_view file_name, std::string_view source_dir,
                                     AttachTargetDirectory& target, std::unique_ptr<PendingCopy>& written) {
  std::string source_path = std::string(source_dir) + std::string(file_name);
  if (!source_found(platform, file_name, source_dir)) return CopyOutcome::not_found;

  std::unique_ptr<File> source = platform.open_for_reading(source_path, Place::open_attached_file);
  if (!source) return CopyOutcome::not_found;
  std::optional<FileTime> time = source->modified_time();
  if (!time) return CopyOutcome::no_date;

  // Made before the file, so that a failure from here on removes it.
  auto copy = std::make_unique<PendingCopy>(target, std::string(file_name),
                                            std::string(file_name) + std::string(temporary_suffix));
  File& file = copy->create();
  // A short piece is the last: a TIC file of a few KB is one read and one
  // write, with no call to learn its length.
  for (std::uint64_t offset = 0;; offset += piece_size) {
    std::string piece = source->read_at(offset, piece_size, Place::read_attached_file);
    if (!piece.empty()) file.write_at(offset, piece, Place::write_copy);
    if (piece.size() < piece_size) break;
  }
  // A date the system refuses to set does not stop the copy.
  (void)file.set_modified_time(*time);
  written = std::move(copy);
  return CopyOutcome::copied;
}

}  // namespace zandrell
