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
  TemporaryCopy(Platform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}
  ~TemporaryCopy() {
    if (!kept_) (void)platform_.remove_file(path_);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  Platform& platform_;
  std::string path_;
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
                               std::string_view source_dir, std::string_view target_dir) {
  std::string source_path = std::string(source_dir) + std::string(file_name);
  std::string target_path = std::string(target_dir) + std::string(file_name);
  if (!source_found(platform, file_name, source_dir))
    return report_not_found(platform, log, source_path);

  std::unique_ptr<File> source = platform.open_for_reading(source_path, Place::open_attached_file);
  if (!source) return report_not_found(platform, log, source_path);
  std::optional<FileTime> time = source->modified_time();
  if (!time) {
    platform.beep();
    return CopyOutcome::no_date;
  }

  TemporaryCopy temporary(platform, target_path + std::string(temporary_suffix));
  {
    std::unique_ptr<File> copy = platform.create_file(temporary.path(), Place::create_copy);
    std::uint64_t length = source->length(Place::read_attached_file);
    for (std::uint64_t offset = 0; offset < length; offset += piece_size) {
      std::string piece = source->read_at(offset, piece_size, Place::read_attached_file);
      if (piece.empty()) break;  // the source shrank while it was copied
      copy->write_at(offset, piece, Place::write_copy);
    }
    // A date the system refuses to set does not stop the copy.
    (void)copy->set_modified_time(*time);
    copy->flush_to_disk(Place::flush_copy);
  }
  platform.rename_file(temporary.path(), target_path, Place::replace_copy);
  temporary.keep();
  return CopyOutcome::copied;
}

}  // namespace zandrell
