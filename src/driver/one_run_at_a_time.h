#pragma once
// One run at a time in a directory: the run lock, taken before the run
// reads anything, and the wait for another run that holds it.

#include <memory>
#include <string>

#include "platform/platform.h"

namespace zandrell {

// Takes the run lock. While another run holds it, shows and logs (stamped
// with `stamp_date` and the time) that this run waits, having read nothing
// and written nothing else, and tries again four times a second; after ten
// minutes on the steady clock throws failure::other_run_went_on at
// Place::wait_for_other_run. A file system that refuses the very first try
// has no locks: the run goes on unlocked (nullptr) after a stamped report
// line saying so. The same refusal on a later try throws at
// Place::wait_for_other_run, never letting the run go on beside the holder.
std::unique_ptr<RunLock> wait_for_other_runs(Platform& platform, const std::string& stamp_date);

}  // namespace zandrell
