#pragma once
// The stand-in for a delete that is refused: the stored message marked
// sent where it lies, so that no later run takes it again.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace zandrell {

// Sets the sent bit in the attribute word of the stored message at `path`
// (`attributes`, the word as read, with the sent bit added: one 2-byte
// write at the word's offset), and flushes it to stable storage. Only
// while the file is still the one `as_read` describes. False, and the file
// untouched, when the file refuses to be written or is another one now.
// A write or flush that fails throws at Place::mark_message_sent.
bool mark_message_sent(Platform& platform, std::string_view path, const FileFacts& as_read,
                       std::uint16_t attributes);

}  // namespace zandrell
