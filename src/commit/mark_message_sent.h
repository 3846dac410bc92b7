#pragma once
// The stand-in for a delete that is refused: the stored message marked
// sent where it lies, so that no later run takes it again.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace zandrell {

// The message a mark is for: its file as read, its attribute word as
// read, and the header_check of its header as read.
struct MessageAsRead {
  const FileFacts* as_read = nullptr;
  std::uint16_t attributes = 0;
  std::uint64_t header_check = 0;
};

// How the file at the path is known to be the message.
enum class KnownBy {
  // As it was read: the same identity, length and time of last write.
  as_read,
  // By what a Sent mark leaves as it was, for a run finishing a stopped
  // run's commit: a mark changes the time of last write, and that time
  // may reach the disk before the mark's bytes do. The same identity and
  // length, the header_check of the header as read, and the attribute
  // word as read with or without the Sent bit; any time of last write.
  what_a_mark_leaves,
};

enum class Marking {
  marked,        // the Sent bit written now, and flushed
  was_marked,    // the Sent bit there already (flushed again)
  refused,       // the file refuses to be opened for writing, or is gone
  another_file,  // the file at the path is not the message
};

// Sets the Sent bit in the attribute word of the stored message at
// `path` (the word as read, with the Sent bit added: one 2-byte write at
// the word's offset), and flushes it to stable storage; only while the
// file is the message, as `known_by` says, and untouched otherwise. A
// read, write or flush that fails throws at Place::mark_message_sent.
Marking mark_message_sent(Platform& platform, std::string_view path, const MessageAsRead& message, KnownBy known_by);

}  // namespace zandrell
