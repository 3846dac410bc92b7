// Opening the commit record and its draft (commit_record.h). They lie in
// the current directory, which another user may be able to write: a link
// planted at either name must never lead the run to write or read another
// file, and a FIFO never holds the run (and the run lock) for good.

#include "commit/commit_record.h"

namespace zandrell {

std::unique_ptr<File> open_commit_record(Platform& platform, bool for_update, Place place) {
  std::unique_ptr<File> record = platform.open_own_file(commit_record_name, for_update, place);
  if (!record && for_update)
    throw Failure(failure::file_not_found, place, commit_record_name,
                  std::string(reason_of_number(failure::file_not_found)));
  return record;
}

std::unique_ptr<File> create_commit_record_draft(Platform& platform) {
  (void)platform.remove_file(commit_record_draft_name);
  std::unique_ptr<File> draft = platform.create_exclusive(commit_record_draft_name, 0600, Place::write_commit_record);
  if (!draft)
    throw Failure(failure::file_exists, Place::write_commit_record, commit_record_draft_name,
                  "something there cannot be removed");
  return draft;
}

}  // namespace zandrell
