#pragma once
// The reference tree of the reliability tests: a netmail directory with a
// message of every priority, a point, a TIC copy, two messages to one queue
// file and a message that must stay, and the checks of what a run, however
// it ended, must have left behind.

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace zandrell::testing {

struct ReferenceMessage {
  std::string file;                  // below NETMAIL/
  std::string bytes;                 // the stored message as laid out
  std::string queue_file;            // below QUEUE/; empty for the message that stays
  std::vector<std::string> entries;  // its queue entry lines, without CR LF
  bool copies_tic = false;           // one of its entries names the TIC copy
};

// The messages of the tree, in the order the run meets them.
const std::vector<ReferenceMessage>& reference_messages();

// A shape of node 5's earlier queue file, which two messages append to,
// and what the mailer does to it while a run works.
struct QueueShape {
  std::string name;
  std::string before;    // Q-00206O.005 as laid out: its earlier line first
  std::string dos_line;  // an entry a DOS tool wrote after its marks; empty for none
  // The mailer sends it and empties it in place just before the run's
  // first flush of it (set up by mailer_acts): its earlier line goes.
  bool truncated_at_flush = false;
};
// Every shape; the first is the one laid out unless another is asked for.
const std::vector<QueueShape>& queue_shapes();
// The shape's name as a test's name may hold it; as a test prints it.
std::string test_name_of(const QueueShape& shape);
inline void PrintTo(const QueueShape& shape, std::ostream* out) { *out << shape.name; }

// Writes the configuration, the messages, an earlier queue file (ending in
// a 0x1A mark, or of `shape`) and the TIC source into `dir`.
void lay_out_reference_tree(const ScratchDirectory& dir, const QueueShape& shape = queue_shapes().front());

// The test platform call before which the shape's mailer acts, and the
// act; none when the mailer leaves the file alone.
struct MailerAct {
  std::string call;
  std::function<void()> act;
};
std::optional<MailerAct> mailer_act(const ScratchDirectory& dir, const QueueShape& shape);

// What the mailer did to node 5's queue file beside a run, for the checks:
// the lines it added (each to stand there once after the rerun) and the
// lines it took with the file when it sent it (truncated, removed or
// replaced: each sent, and standing in a queue file at most once more).
struct BesideTheRun {
  std::vector<std::string> added;
  std::set<std::string> taken;
};
// One thing the mailer (or a DOS tool) does to Q-00206O.005 while a run
// works: append a line, truncate the file, remove it, put another in its
// place, append a line after 0x1A marks. `act` does it and notes it.
struct MailerDoing {
  std::string name;
  std::function<void(const ScratchDirectory&, BesideTheRun&)> act;
};
const std::vector<MailerDoing>& mailer_doings();

// The messages still in the netmail directory exactly as laid out, under
// their own names or the private name a delete cut short left them under.
std::set<std::string> messages_present(const ScratchDirectory& dir);

// Nothing lost, whatever the run did: every message is still stored as laid
// out, or each of its entry lines is in its queue file; the earlier queue
// lines are still first in theirs; and an entry naming the TIC copy has the
// copy beside it unless `copy_may_be_missing` (the run beeped, its report
// of a missing source or unreadable date). Empty when kept, else what is
// wrong.
// The queue files are read as the mailer and the next append see them:
// their 0x1A marks left out (a DOS tool's text after them is moved up by
// the next append).
// A line the mailer took counts as queued; one it added must stand.
std::string lost_attaches(const ScratchDirectory& dir, bool copy_may_be_missing,
                          const QueueShape& shape = queue_shapes().front(), const BesideTheRun& mailer = {});

// The job done after a rerun: every entry line queued once, or at most twice
// for a message in `present_before_rerun` (its first run stopped before it
// was deleted); no other line and no piece of one in the queue files; only
// the message that stays is left in the netmail directory, beside a taken
// one marked sent because its delete was refused; nothing else lies in the
// queue and target directories. Empty when done, else what is wrong.
// Beside the mailer: a line it took may be missing (it was sent), a line
// it added stands once, and a queue file it removed may stay away.
std::string job_not_done(const ScratchDirectory& dir, const std::set<std::string>& present_before_rerun,
                         bool copy_may_be_missing, const QueueShape& shape = queue_shapes().front(),
                         const BesideTheRun& mailer = {});

// How many entry lines the queue files hold more often than once: each
// extra time counts one.
int doubled_entries(const ScratchDirectory& dir);

// What the run works on, file by file with its bytes: the netmail, queue
// and TIC target directories; the TIC target directory left out when
// `without_copies`.
std::vector<std::pair<std::string, std::string>> work_files(const ScratchDirectory& dir, bool without_copies = false);

// The exact result of an undisturbed run on the tree: every entry once, in
// row order after the earlier lines, the copy equal to its source and
// carrying its date. Empty when so, else what differs.
std::string not_reference_result(const ScratchDirectory& dir, const QueueShape& shape = queue_shapes().front());

// The names (below NETMAIL/) of the messages a committed commit record
// left in `dir` is to delete, which the next run's recovery deletes before
// it reads the netmail directory; none when no committed record is there.
std::set<std::string> committed_messages(const ScratchDirectory& dir);

}  // namespace zandrell::testing
