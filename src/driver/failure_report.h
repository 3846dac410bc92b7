#pragma once
// The end of a run that failed, as the main sequence reports it: the
// fatal error report on the screen exactly as ever ("Error N at pgm-ctr:
// P"), then one plain line with the failure in words (failure_words.h),
// and the same words in one stamped line in the log:
//   <stamp>ERROR.  Error N at pgm-ctr: P. <words>[ <listed files>]
// so that a run nobody watches leaves its failure where it is looked for.

#include <string>

#include "platform/platform.h"
#include "commit/listed_files.h"

namespace zandrell {

// What the run had got to when it failed.
struct FailedRun {
  std::string date_stamp;   // the run's date part; "" before the clock was read (no log line then)
  ListedFiles listed;       // what became of the files its progress lines listed
};

// Reports `failure`. The log line is written by opening the log for it
// alone, as a waiting run does (LogFile): it needs no open log, and goes
// after every line the run wrote (the caller still holds the run lock
// when the run had taken it, so no other run's line comes between). A
// failure of the log
// itself (opening or writing it, before or now) cannot go there: the
// screen line says so instead. Never throws: whatever fails meanwhile,
// the report line stands on the screen.
void report_failure(Platform& platform, const Failure& failure, const FailedRun& run) noexcept;

}  // namespace zandrell
