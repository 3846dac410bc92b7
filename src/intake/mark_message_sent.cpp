#include "intake/mark_message_sent.h"

#include <memory>
#include <string>

#include "intake/stored_message.h"

namespace zandrell {

bool mark_message_sent(Platform& platform, std::string_view path, const FileFacts& as_read,
                       std::uint16_t attributes) {
  OpenAttempt opened = platform.try_open_for_update(path, Place::mark_message_sent);
  if (!opened.file) return false;
  FileFacts now = opened.file->facts(Place::mark_message_sent);
  if (now.identity != as_read.identity || now.length != as_read.length || now.modified != as_read.modified)
    return false;
  auto word = static_cast<std::uint16_t>(attributes | 1u << attribute::sent);
  const char bytes[2] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
  opened.file->write_at(attributes_offset, std::string_view(bytes, 2), Place::mark_message_sent);
  opened.file->flush_to_disk(Place::mark_message_sent);
  return true;
}

}  // namespace zandrell
