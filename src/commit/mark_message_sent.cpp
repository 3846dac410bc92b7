/*
 * Checks, writes and flushes through one open handle, so the file that is checked is the file that
 * is changed; a failed check returns before anything is written.
 */
#include "commit/mark_message_sent.h"

#include <memory>
#include <string>

#include "intake/stored_message.h"

namespace zandrell {

Marking mark_message_sent(Platform& platform, std::string_view path, const MessageAsRead& message, KnownBy known_by) {
  OpenAttempt opened = platform.try_open_for_update(path, Place::mark_message_sent);
  if (!opened.file) return Marking::refused;
  File& file = *opened.file;
  const FileFacts& as_read = *message.as_read;
  FileFacts now = file.facts(Place::mark_message_sent);
  if (now.identity != as_read.identity || now.length != as_read.length) return Marking::another_file;
  auto word = static_cast<std::uint16_t>(message.attributes | 1u << attribute::sent);
  bool was_marked = false;
  if (known_by == KnownBy::as_read) {
    if (now.modified != as_read.modified) return Marking::another_file;
  } else {
    std::string header = file.read_at(0, text_offset, Place::mark_message_sent);
    // A short read is turned away first, so the check and the parse below get a whole header.
    if (header.size() < text_offset || header_check(header) != message.header_check) return Marking::another_file;
    std::uint16_t found = parse_stored_message(header).attributes;
    if (found != message.attributes && found != word) return Marking::another_file;
    was_marked = found == word;
  }
  if (!was_marked) {
    // Low byte first, whatever the machine's byte order: 0x0109 is written as 09 01.
    const char bytes[2] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
    file.write_at(attributes_offset, std::string_view(bytes, 2), Place::mark_message_sent);
  }
  // Needed even when the bit was found set: the run that wrote it may have stopped before its own
  // flush.
  file.flush_to_disk(Place::mark_message_sent);
  return was_marked ? Marking::was_marked : Marking::marked;
}

}  // namespace zandrell
