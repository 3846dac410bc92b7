#pragma once
// What a run finishing a stopped run's commit checks of its record before
// it acts on it (recover_commit.h): the record lies in the current
// directory, which another user may be able to write, and the files it
// names may have been restored from a backup since.

#include <cstddef>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "commit/commit_record.h"

namespace zandrell {

// True when every path in `record` is one a run makes from `settings`, as
// it joins them: a directory setting followed by a plain file name (no
// separator, not "." or ".."): the QUEUE lines' the queue directory, the
// COPY lines' the TIC target directory, the MESSAGE lines' the netmail
// directory.
bool names_only_run_files(const CommitRecord& record, const Settings& settings);

// For each of the first `count` messages of `record`: empty when every
// line of its row stands in its queue file now, else the path of that
// queue file (gone, or without one of the lines: the mailer sent it, or a
// backup was restored over it). Each queue file is read once. A queue
// file that cannot be read throws at Place::recover_queue_file.
std::vector<std::string> rows_not_standing(Platform& platform, const CommitRecord& record, std::size_t count);

}  // namespace zandrell
