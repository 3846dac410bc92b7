#pragma once
// What became of the files a run lists in its progress lines, for the
// words of a failure that stops the run: the progress lines stand in the
// log whatever follows, and must not be read as queued when they were not.

#include <cstddef>

namespace zandrell {

// Told one way only: the queue phase says it has begun and how many files
// it lists, the commit how many of them are queued for good; the main
// sequence reads it once the run has stopped.
struct ListedFiles {
  bool listing = false;     // "Writing Queue Entries." is in the log
  std::size_t listed = 0;   // the files the progress lines list, all of them
  std::size_t queued = 0;   // the first this many of them are queued for good
  // Their lines stand, but the commit's mark could not be made durable:
  // the next run finishes the commit or takes them back.
  bool settled_by_next_run = false;
};

}  // namespace zandrell
