#include "commit/commit_journal.h"

#include <memory>
#include <string>

namespace zandrell {

// What a kill tore off the last entry goes first, so that the entry
// written now is not read as the rest of a torn one.
void CommitJournal::append(std::string_view text, Place place) {
  if (failed_) throw Failure(failure::internal, place, commit_record_name, "an earlier entry failed");
  std::unique_ptr<File> record = open_commit_record(platform_, true, place);
  std::string line = journal_line(entries_ + 1, text);
  // From here on the record may hold any part of the entry, or of the
  // torn tail, until the flush returns.
  failed_ = true;
  if (cut_tail_ && record->length(place) != end_) record->truncate(end_, place);
  cut_tail_ = false;
  record->write_at(end_, line, place);
  record->flush_to_disk(place);
  end_ += line.size();
  ++entries_;
  failed_ = false;
}

}  // namespace zandrell
