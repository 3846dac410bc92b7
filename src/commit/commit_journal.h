#pragma once
// Appending entries to the commit record (commit_record.h): each one on
// stable storage before the step it announces is made.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commit/commit_record.h"
#include "platform/platform.h"

namespace zandrell {

class CommitJournal {
 public:
  // The journal of the record on disk, whose valid text ends at
  // `valid_length` after `entries` entries; when `stopped_run`, the
  // record a stopped run left, whose torn last entry (what it holds past
  // `valid_length`) the first append cuts off first.
  CommitJournal(Platform& platform, std::uint64_t valid_length, std::size_t entries, bool stopped_run)
      : platform_(platform), end_(valid_length), entries_(entries), cut_tail_(stopped_run) {}

  // Appends the entry `text` and flushes the record: the record opened
  // as itself, written at its end, flushed and closed (a run at the least
  // open-file limit keeps no descriptor for it). Failures throw at
  // `place`. After one that came once the record was being changed (its
  // write or flush: a failed flush is final, and what the record holds is
  // not known) the journal takes no more entries: failed() says so, and
  // each later append throws failure::internal at `place`.
  void append(std::string_view text, Place place);

  bool failed() const { return failed_; }

 private:
  Platform& platform_;
  std::uint64_t end_;
  std::size_t entries_;
  bool cut_tail_;
  bool failed_ = false;
};

}  // namespace zandrell
