#pragma once
// Copying an attached file (a TIC file) into the attach target directory.

#include <string_view>

#include "log/activity_log.h"
#include "platform/platform.h"
#include "queue/attach_target_directory.h"

namespace zandrell {

enum class CopyOutcome {
  copied,      // the target equals the source and carries its date and time
  not_found,   // beep and "ERROR.  CANNOT LOCATE " + the source path in upper case
  no_date,     // the source's date could not be read: beep only, no target
};

// True when the search for `source_dir` + `file_name` finds an ordinary
// file (hidden ones are not found), and the name is one that may be
// searched at all (see below).
bool source_found(Platform& platform, std::string_view file_name, std::string_view source_dir);

// Copies `source_dir` + `file_name` to `file_name` in `target`.
// The source must be an ordinary file found by a search (hidden files are
// not). A name with "*" or "?", a ".." component, a leading separator or a
// drive is never searched: it reaches no file outside the two directories
// and counts as not found. The copy is written under a temporary name beside
// the target, in pieces of at most 32,750 bytes (the source is never held
// whole), flushed to stable storage, given the source's date and time and
// then renamed over the target, so the target is never seen half-written.
// The source is never changed. Other failures throw `Failure`.
CopyOutcome copy_attached_file(Platform& platform, ActivityLog& log, std::string_view file_name,
                               std::string_view source_dir, AttachTargetDirectory& target);

}  // namespace zandrell
