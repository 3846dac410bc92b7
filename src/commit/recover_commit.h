#pragma once
// A run stopped part way through its commit (killed, the power cut, or a
// failure it could not put right) leaves its commit record
// (commit_record.h); the next run finishes that commit, or takes it back,
// before it reads the netmail directory.

#include <cstddef>

#include "config/settings.h"
#include "log/activity_log.h"
#include "platform/platform.h"
#include "commit/finish_commit.h"

namespace zandrell {

// What a run's recovery did. A commit it finished is work of the run: the
// queue lines of that commit stand, and the mailer is yet to be told of
// them (exit_codes.h). Lines it took back are not.
enum class Recovery { nothing, taken_back, commit_finished };

// Nothing when there is no ZANDRELL.TXN. A record whose plan its run
// stopped writing (plan_cut_short: no queue byte of that run was written)
// is removed, the current directory flushed, with a stamped line that
// says so, and nothing else is done. Otherwise, as the record says:
// committed, its messages are deleted or marked sent (finish_commit.h,
// each identity-checked, so those done already pass as gone or changed),
// each only where every line of its row stands in its queue file now
// (rows_not_standing); any other stays, with a stamped line that says so;
// taken back already, nothing more; otherwise each queue file is taken
// back as the record says (take_back_commit.h: a "left as it is" line for
// one another program changed so that the record cannot tell the run's
// bytes), and each copy's temporary file is removed. Then the record is
// removed (the current directory flushed after a take-back) and one
// stamped line says what was recovered. A record that cannot be read or
// makes no sense (one that names a file the run would not make from
// `settings`: names_only_run_files) is failure 59 at
// Place::read_commit_record, nothing touched; other failures throw at
// their places, the record kept. `progress_step` is finish_commit's.
Recovery recover_commit(Platform& platform, const Settings& settings, ActivityLog& log,
                        std::size_t progress_step = finish_progress_step);

}  // namespace zandrell
