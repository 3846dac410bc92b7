#pragma once
// The fatal error report in words, for the sysop who reads the screen or
// the log: which step failed on which file or directory, the reason, and
// what to do. One table names the steps (by place), one the advice (by
// failure number, told by the step where it matters); zandrell and
// zrsetup say them alike.

#include <string>

#include "platform/failure.h"
#include "commit/listed_files.h"

namespace zandrell {

// The failure as sentences: the step with its subject, ": " and the
// reason when there is one, ". ", the advice and "." — e.g.
// "Could not open the queue file QUEUE\Q-00206O.005: Permission denied.
// Give the user that runs zandrell write access to it." Control bytes in a
// subject are the caller's to make printable.
std::string failure_words(const Failure& failure);
// The advice of those words alone, without its full stop ("Give the user
// that runs zandrell write access to it").
std::string failure_advice(const Failure& failure);

// What a failed run's report adds about the files its progress lines
// listed, with a blank before it, when any of them is not queued: none
// ("None of the files listed above was queued; ...") or only the first
// ones; or that their lines stand but their commit was not marked, so
// that the next run finishes it or takes them back. "" when nothing was
// listed or everything listed is queued.
std::string listed_files_words(const ListedFiles& listed);

}  // namespace zandrell
