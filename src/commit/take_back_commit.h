#pragma once
// The one take-back of a commit that was not committed: for the run that
// fails before its committed mark, and for the next run's recovery of a
// run that stopped (recover_commit.h). It knows only what the record says
// (the parsed journal) and what the files hold now.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commit/commit_journal.h"
#include "commit/commit_record.h"
#include "platform/platform.h"

namespace zandrell {

// Takes the run's bytes out of each queue file of `record` that `files`
// names (indexes into record.queue_files), as the record says:
//
// first each CUT the journal holds for the file that was not carried out
// whole (a kill between its write and its truncate, or before either) is
// made again, where the file holds its old bytes, or the kept bytes
// written over part of them; then each segment of the file (its START,
// then its SEGMENTs), the last first, while the file at the path is that
// segment's file: the bytes from the segment's position are what the
// run's appends of its rows can have left (left_by_appends.h) and the
// file is put back as it was at the segment's start; or whole rows of the
// run followed by another program's bytes (the mailer's entry), and the
// rows are cut out, the other bytes kept; or a piece of the run's bytes
// in a file truncated since, which goes. Anything else is another
// program's doing that the record cannot tell apart: the file is left as
// it is from there, and its path returned.
//
// Each cut is journaled (a CUT entry, flushed) before it is made: it
// truncates, then writes the kept bytes. Each file that is a segment's
// file is flushed once its cuts are made, cut or not, so that what the
// record goes on is on the disk (a failing run's own writes included).
// One file is open at a time. Failures throw at `place`, the first failed
// flush once every file had its turn; the record stays.
std::vector<std::string> take_back_queue_files(Platform& platform, const CommitRecord& record,
                                               CommitJournal& journal, const std::vector<std::size_t>& files,
                                               Place place);

// One cut of a queue file, journaled before: the file ends `kept` bytes
// after `from`, and holds `kept` there. Failures throw at `place`.
void cut_queue_file(File& file, std::uint64_t from, std::string_view kept, Place place);

// Every queue file of `record`.
std::vector<std::size_t> every_queue_file(const CommitRecord& record);

// Once every cut is on stable storage: the TAKEN BACK entry, then the
// record removed and the current directory flushed. Failures throw at
// `place`; a record that cannot be removed is left (a later run finds
// every step of it done).
void remove_taken_back_record(Platform& platform, CommitJournal& journal, Place place);

}  // namespace zandrell
