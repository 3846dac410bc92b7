#include "queue/attached_file_copy.h"

#include <memory>
#include <string>

#include "intake/stored_message.h"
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

// Removes the half-written copy unless the copy completed.
class TemporaryCopy {
 public:
  TemporaryCopy(AttachTargetDirectory& target, std::string name) : target_(target), name_(std::move(name)) {}
  ~TemporaryCopy() {
    if (!kept_) (void)target_.remove(name_);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  AttachTargetDirectory& target_;
  std::string name_;
  bool kept_ = false;
};

CopyOutcome report_not_found(Platform& platform, ActivityLog& log, const std::string& source) {
  platform.beep();
  log.report_line("ERROR.  CANNOT LOCATE " + to_upper(source));
  return CopyOutcome::not_found;
}

}  // namespace

bool source_found(Platform& platform, std::string_view file_name, std::string_view source_dir) {
  return is_contained_name(file_name) &&
         !platform.find_files(std::string(source_dir) + std::string(file_name)).empty();
}

CopyOutcome copy_attached_file(Platform& platform, ActivityLog& log, std::string_view file_name,
                               std::string_view source_dir, AttachTargetDirectory& target) {
  std::string source_path = std::string(source_dir) + std::string(file_name);
  if (!source_found(platform, file_name, source_dir))
    return report_not_found(platform, log, source_path);

  std::unique_ptr<File> source = platform.open_for_reading(source_path, Place::open_attached_file);
  if (!source) return report_not_found(platform, log, source_path);
  std::optional<FileTime> time = source->modified_time();
  if (!time) {
    platform.beep();
    return CopyOutcome::no_date;
  }

  TemporaryCopy temporary(target, std::string(file_name) + std::string(temporary_suffix));
  {
    std::unique_ptr<File> copy = target.create(temporary.name(), Place::create_copy);
    // A short piece is the last: a TIC file of a few KB is one read and
    // one write, with no call to learn its length.
    for (std::uint64_t offset = 0;; offset += piece_size) {
      std::string piece = source->read_at(offset, piece_size, Place::read_attached_file);
      if (!piece.empty()) copy->write_at(offset, piece, Place::write_copy);
      if (piece.size() < piece_size) break;
    }
    // A date the system refuses to set does not stop the copy.
    (void)copy->set_modified_time(*time);
    copy->flush_to_disk(Place::flush_copy);
  }
  target.rename(temporary.name(), file_name, Place::replace_copy);
  temporary.keep();
  return CopyOutcome::copied;
}

}  // namespace zandrell
