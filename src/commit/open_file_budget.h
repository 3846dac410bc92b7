#pragma once
// How many files a part of the queue phase may keep open at once.

#include <algorithm>
#include <cstddef>


namespace zandrell {

// `files_left`, the files the process may still open (Platform::
// files_left_to_open, counted once the queue phase begins: the copies and
// the queue files are kept open one after the other, never together), less
// `kept_for_others` (for the files the run opens meanwhile), at most
// `most_worth_keeping` and at least 1. What the batches' threads open (a
// delete reading a directory for a name in other letter case) is the
// platform's to count: a batch runs no more threads than the files left to
// open allow (threads_for_descriptors in concurrent_calls.h).
inline std::size_t files_to_keep_open(std::size_t files_left, std::size_t most_worth_keeping,
                                      std::size_t kept_for_others) {
  return std::clamp<std::size_t>(files_left, kept_for_others + 1, most_worth_keeping + kept_for_others) -
         kept_for_others;
}

}  // namespace zandrell
