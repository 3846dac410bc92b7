// Opening, making and reading the commit record (commit_record.h). It
// lies in the current directory, which another user may be able to write:
// a link planted at its name (or at an older build's draft name) must
// never lead the run to write or read another file, and a FIFO never
// holds the run (and the run lock) for good.

#include "commit/commit_record.h"

namespace zandrell {

std::unique_ptr<File> open_commit_record(Platform& platform, bool for_update, Place place) {
  std::unique_ptr<File> record = platform.open_own_file(commit_record_name, for_update, place);
  if (!record && for_update)
    throw Failure(failure::file_not_found, place, commit_record_name,
                  std::string(reason_of_number(failure::file_not_found)));
  return record;
}

std::unique_ptr<File> create_commit_record(Platform& platform) {
  (void)platform.remove_file(commit_record_draft_name);
  std::unique_ptr<File> record = platform.create_exclusive(commit_record_name, 0600, Place::write_commit_record);
  // Only when something is there: a run that finds no record pays for no
  // look at the name.
  if (!record) {
    (void)platform.remove_file(commit_record_name);
    record = platform.create_exclusive(commit_record_name, 0600, Place::write_commit_record);
  }
  if (!record)
    throw Failure(failure::file_exists, Place::write_commit_record, commit_record_name,
                  "something there cannot be removed");
  return record;
}

std::optional<std::string> read_commit_record_text(Platform& platform, Place place) {
  std::unique_ptr<File> file = open_commit_record(platform, false, place);
  if (!file) return std::nullopt;
  std::uint64_t length = file->length(place);
  return file->read_at(0, static_cast<std::size_t>(length), place);
}

CommitRecord commit_record_in(std::string_view text, Place place) {
  std::optional<CommitRecord> record = read_record_text(text);
  if (!record) throw Failure(failure::commit_record, place, commit_record_name, "it makes no sense");
  return std::move(*record);
}

std::optional<CommitRecord> read_commit_record(Platform& platform, Place place) {
  std::optional<std::string> text = read_commit_record_text(platform, place);
  if (!text) return std::nullopt;
  return commit_record_in(*text, place);
}

}  // namespace zandrell
