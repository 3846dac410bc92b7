#pragma once
// What the commit's take-back makes of a queue file nobody else wrote
// since a mark: cut to the mark's length, the bytes the appends wrote over
// put back. The tests of the mark use it to show that a mark holds all a
// take-back needs.

#include "log/appending_file.h"

namespace zandrell::testing {

inline void put_back(File& file, const AppendingFile::Mark& mark) {
  file.truncate(mark.length, Place::take_back_queue_file);
  if (!mark.overwritten.empty()) file.write_at(mark.position, mark.overwritten, Place::take_back_queue_file);
}

}  // namespace zandrell::testing
