#pragma once
// One run at a time in each directory a run changes: the run lock of the
// current directory, taken before the run reads anything, and the locks
// of the netmail and queue directories, taken once the settings are read,
// so that runs of two configurations sharing a directory go one after the
// other.

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/waiting_for_other_runs.h"
#include "platform/platform.h"

namespace zandrell {

class RunLocks {
 public:
  // Takes the run lock (Platform::lock_run of the log). While another run
  // holds it, shows and logs (stamped with `stamp_date` and the time) that
  // this run waits, having read nothing and written nothing else, and
  // tries again as WaitForOtherRuns says. A file system that refuses the
  // very first try has no locks: the run goes on without this lock after
  // a stamped report line saying so.
  RunLocks(Platform& platform, std::string stamp_date);

  // Takes the lock of each directory in `directories` (directory texts as
  // in the settings) that is there, once per directory: one the run holds
  // already, the current directory included, is known by its identity,
  // whatever text names it. A directory that is not there is left to the
  // steps that use it. The first try at each never waits; one another run
  // holds is waited for as WaitForOtherRuns says, within the same ten
  // minutes as the run lock, its waiting line naming it. A refusal at a
  // directory's first try runs without its lock, after a stamped report
  // line naming it.
  //
  // Every wait is for a directory of higher identity than each the run
  // holds meanwhile: before it waits, the run lets go of the ones above
  // (the current directory's too) and takes them again in that order.
  // Each run that waits thus waits for a run that holds only directories
  // of lower identity than the waiting one's wanted one, so no chain of
  // waiting runs can close into a circle, whatever the configurations.
  void lock_directories(const std::vector<std::string>& directories);

 private:
  struct Directory {
    std::string text;
    bool current = false;  // the current directory, locked through the log
    FileIdentity identity;
    std::unique_ptr<RunLock> lock;  // nullptr: not held (no locks there)
  };

  bool known(const FileIdentity& identity, const std::vector<Directory>& waiting) const;
  LockAttempt try_once(const Directory& directory, Place place);
  void take_in_order(std::vector<Directory> waiting);

  Platform& platform_;
  std::string stamp_date_;
  WaitForOtherRuns wait_;
  std::vector<Directory> directories_;
};

// The directories beside the current one whose files a run changes: the
// netmail directory and the one the queue files are in (the queue setting
// is a prefix: "QUEUE" without its backslash names files in the current
// directory).
std::vector<std::string> directories_changed(const Settings& settings);

}  // namespace zandrell
