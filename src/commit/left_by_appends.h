#pragma once
// What appends through an AppendingFile, stopped at any moment (a kill, a
// power cut), can have left of a file, judged from the file's bytes and
// what the appends were to write: so that a later run can take back just
// those bytes (recover_commit.h).

#include <cstddef>
#include <string_view>

#include "log/appending_file.h"

namespace zandrell {

// True when `rest`, the bytes of the file from the write position of
// `mark`, is what appends of `appended` (the mark's lead first, then the
// rows) from `mark` on can have left with nobody else writing: a prefix of
// them over the bytes they overwrite, what they overwrote and did not
// reach being either as it was or 0x1A (a write at a mark marks again
// what it does not reach of a DOS tool's text, see written_at_mark); or a
// cut stopped between its two steps. Then cutting the file to the mark's
// length and writing back what the mark says was overwritten puts it back
// exactly (take_back_commit.h).
bool left_by_appends(std::string_view rest, const AppendingFile::Mark& mark, std::string_view appended);

// How many bytes of `appended`, from the mark's write position, stand
// there whole up to the end of a row, with another program's bytes after
// them (the mailer appended at the first 0x1A after the run's rows): the
// run's rows are then the bytes from mark.lead() on to that end. 0 when
// `rest` does not start so.
std::size_t rows_before_others(std::string_view rest, const AppendingFile::Mark& mark, std::string_view appended);

}  // namespace zandrell
