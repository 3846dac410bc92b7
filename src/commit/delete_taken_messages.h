#pragma once
// The second half of taking a message: deleting its stored message file.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "log/activity_log.h"
#include "platform/platform.h"

namespace zandrell {

// A message the commit deletes, or marks sent when its delete is refused:
// its path, in two parts as FileToRemove takes it (`directory`, a
// directory text or empty, and the `name` after it), and its file as it
// was read (all kept by the caller), and its attribute word as read.
struct MessageToDelete {
  std::string_view directory;
  std::string_view name;
  const FileFacts* as_read = nullptr;
  std::uint16_t attributes = 0;
  std::uint64_t header_check = 0;  // header_check of its header as read

  std::string path() const { return std::string(directory).append(name); }
};

// Who asks for the deletes: the run that queued the messages, or a later
// run finishing that run's commit from its record (recover_commit.h).
enum class DeletingRun { committing, recovering };

// What became of a batch of deletes.
struct DeletesDone {
  // Some message could be neither deleted nor marked: its mark failed (it
  // was not refused), or memory ran out before the first delete; or the
  // deletes could not be flushed. The
  // commit record is kept, so that a later run tries again.
  bool unfinished = false;
  // The first failure met (a mark, a report line), once every message had
  // its turn; null when none.
  std::exception_ptr failure;
};

// Deletes the stored messages `messages`, all of whose queue entries and
// copies are on stable storage. A file already gone is passed over. A
// file that is no longer the one read (rewritten or replaced since) stays
// as it is now: "ERROR.  CANNOT DELETE " + its path in upper case + ",
// changed since it was read" (the committing run only; to a recovering
// run a message its first run marked sent looks changed). A file whose
// delete is refused is marked sent in place instead, after every other
// delete, so that no later run takes it again, with its line ending
// ", marked sent", or ", not marked: it comes back" when the file refuses
// the write, or ", not marked: the next run tries again" when the mark
// fails (the caller keeps the commit record: see `unfinished`). Once the
// deletes are done, the directory of the messages deleted is flushed, so
// that they stay deleted whatever happens next (a failure there is kept,
// and `unfinished`). All the messages lie in one directory. Every message has its turn whatever fails
// before it; a failure (or running out of memory) is kept, not thrown.
// The messages are `count` in number, message(0) to message(count - 1),
// asked for as needed rather than held in a list of their own beside the
// batch of deletes.
using MessageAt = std::function<MessageToDelete(std::size_t i)>;
DeletesDone delete_taken_messages(Platform& platform, ActivityLog& log, std::size_t count, const MessageAt& message,
                                  DeletingRun run);
inline DeletesDone delete_taken_messages(Platform& platform, ActivityLog& log,
                                         std::span<const MessageToDelete> messages, DeletingRun run) {
  return delete_taken_messages(platform, log, messages.size(), [messages](std::size_t i) { return messages[i]; }, run);
}

}  // namespace zandrell
