#pragma once
// The rules that take a stored message for the queue or leave it in the
// netmail directory, for one message.

#include <string_view>

#include "config/settings.h"
#include "intake/message_table.h"
#include "intake/verdict.h"
#include "platform/platform.h"

namespace zandrell {

// Reads the stored message at `path` and applies every rule to it, in
// order: whether it can be read at all, its length, then the rules that
// leave a message silently: its attributes (file attached, not sent, local
// or `include_non_local`), its text (no control line and at most 3 bytes,
// or control lines that pass their rules), no line of its text that may
// hold a letter (`first_letter_line`); then the rules that keep a message
// meant for the queue with an ERROR line: a subject without control bytes
// (BAD MESSAGE), the numbers of its destination within 32 bits and a queue
// file name for it (CANNOT QUEUE), and last whether it could be deleted
// once queued (CANNOT DELETE): not on a read-only file
// system, in a netmail directory the running user may write (`netmail`,
// its `directory_access`), the user's own file in a sticky one, and not
// read-only. Fills `row` with the header fields, the decoded subject and
// the destination as far as the rules get, and for a taken message what
// the file was as read (`as_read`). Changes nothing on disk. Failures of
// the system throw `Failure`.
Verdict examine_stored_message(Platform& platform, const Settings& settings, const DirectoryAccess& netmail,
                               std::string_view path, MessageRow& row);

// True when `name`, a name a directory search listed, holds no path
// separator, so that the directory text and it make the path of that very
// file. A POSIX name may hold a "\", which every path text reads as a
// separator.
bool names_itself(std::string_view name);

// examine_stored_message of the stored message `name` that the search of
// `settings.netmail_dir` listed (at netmail_dir + name), unless the name
// does not name itself (`names_itself`): such a message is never opened
// and stays, `name_not_a_file_name`.
Verdict examine_listed_message(Platform& platform, const Settings& settings, const DirectoryAccess& netmail,
                               std::string_view name, MessageRow& row);

}  // namespace zandrell
