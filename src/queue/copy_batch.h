#pragma once
// The TIC copies of a run, written one after another and flushed in
// batches: each copy waits, written whole and open under its temporary
// name, until as many wait as the run may keep open (at most 256); then
// their flushes go to the disk together (Platform::flush_files), which
// serves them sooner than one after another, and each copy is renamed over
// its target in turn.
//
// What the run reports about its files waits in line with the copies and
// is shown as each copy before it is named, so the screen and the log are
// what copying each file whole before the next would give, failures
// included: a failed step shows the reports and names the copies that
// came before it in the run's order, and no later one.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/activity_log.h"
#include "platform/platform.h"
#include "queue/attach_target_directory.h"
#include "queue/attached_file_copy.h"

namespace zandrell {

class CopyBatch {
 public:
  // `files_left`: the files the process may still open, with none of the
  // copies open yet (Platform::files_left_to_open).
  CopyBatch(Platform& platform, ActivityLog& log, AttachTargetDirectory& target, std::size_t files_left);
  // The copies still waiting are dropped, their temporary files removed.
  ~CopyBatch() = default;
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;

  // Copies `source_dir` + `file_name` to `file_name` in the target
  // directory, as start_attached_file_copy; the copy waits for its flush
  // and its name. A source not found reports (in line) a beep and "ERROR.
  // CANNOT LOCATE " + its path in upper case; one without a date a beep; a
  // copy the system would not give its date a beep and "ERROR.  CANNOT SET
  // DATE " + the copy's path in upper case, once it has that name.
  // A copy of a name that is waiting already finishes the batch first. A
  // failure finishes the batch as far as the run had got, and is passed on.
  CopyOutcome copy(std::string_view file_name, std::string_view source_dir);

  // Reports `line` (to the log, then the screen) once every copy before
  // it is named.
  void report(std::string line);

  // Flushes the waiting copies in one batch, then names each and shows
  // the reports in line, in order. When a flush fails, the copies and
  // reports before the first copy that failed are done, the rest dropped,
  // and the failure passed on.
  void finish();

  // The most copies that wait at once.
  std::size_t most_waiting() const { return most_waiting_; }

 private:
  // A report or a copy, in the run's order.
  struct InLine {
    std::unique_ptr<PendingCopy> copy;  // null for a report alone
    bool beep = false;
    std::string line;                   // "" for none
    ReportOrder order = ReportOrder::screen_then_log;
  };

  // Shows a report: at once when no copy waits, else in line.
  void show(InLine in);

  Platform& platform_;
  ActivityLog& log_;
  AttachTargetDirectory& target_;
  std::size_t most_waiting_;
  std::vector<InLine> in_line_;
  std::size_t waiting_ = 0;
};

}  // namespace zandrell
