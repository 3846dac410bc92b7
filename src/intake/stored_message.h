#pragma once
// The stored message file (*.MSG, FidoNet FTS-0001): the five pieces of it
// the program reads, and the text helpers that go with them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zandrell {

inline constexpr std::size_t subject_offset = 72, subject_length = 72;
inline constexpr std::size_t dest_node_offset = 166, dest_net_offset = 174, attributes_offset = 186;
inline constexpr std::size_t text_offset = 190;
// Shortest file read: the whole header. The last field read ends at byte
// 187, but a file that ends inside the header is no stored message a
// writer finished; largest file read.
inline constexpr std::uint64_t shortest_stored_message = text_offset;
inline constexpr std::uint64_t longest_stored_message = 1024 * 1024 - 1;

// Attribute bits (FTS-0001) the program examines.
namespace attribute {
inline constexpr int crash = 1, sent = 3, file_attached = 4, local = 8, hold = 9;
}

struct StoredMessage {
  std::string subject;  // bytes 72..143 as stored (72 bytes)
  std::uint16_t dest_node = 0;   // bytes 166..167, little-endian
  std::uint16_t dest_net = 0;    // bytes 174..175
  std::uint16_t attributes = 0;  // bytes 186..187
  std::string text;     // byte 190 to the end of the file, as stored
  std::uint64_t header_check = 0;  // header_check of its header
};

// A check of the bytes of a header (the first text_offset of `bytes`,
// which holds at least that many) other than its attribute word: what a
// Sent mark leaves as it was. FNV-1a, 64 bits.
std::uint64_t header_check(std::string_view bytes);

enum class ReadStatus {
  read,        // `message` holds the file's pieces
  missing,     // the file is gone (removed since the search found it)
  bad_length,  // shorter than its 190-byte header, or 1 MiB or longer: not read
  refused,     // the file could not be opened or read (see `refusal`)
};

struct ReadResult {
  ReadStatus status = ReadStatus::read;
  StoredMessage message;
  std::uint64_t length = 0;  // the file's length in bytes (0 when missing)
  // The file, still open while the result lives (nullptr when missing or
  // refused), so that what it is is asked only of a message that needs it.
  std::unique_ptr<File> file;
  int refusal = 0;  // refused: the failure number that says why
};

// Reads the stored message at `path` as raw bytes, in one pass over the
// file: one read for a file shorter than `first_read_size`, which is most
// of them; a longer one is measured and read on to its end. A file that
// refuses to be opened or read (its permissions, a bad spot of the disk)
// is `refused`; other failures of the system throw `Failure` at
// Place::read_message.
inline constexpr std::size_t first_read_size = 4096;
ReadResult read_stored_message(Platform& platform, std::string_view path);

// The pieces of a stored message file held whole in `bytes` (at least 188
// bytes long).
StoredMessage parse_stored_message(std::string_view bytes);

// The subject as it goes into the table: the field up to its first NUL
// (all 72 bytes when it holds none), trailing blanks removed, then
// `to_upper`. Nothing after the NUL belongs to the subject.
std::string decode_subject(std::string_view subject);

// True when `text` holds a control byte (below 0x20, CR, LF and 0x1A
// included) or 0x7F: a subject holding one is not taken, since the byte
// would go into a queue line, the log and the screen.
bool holds_control_byte(std::string_view text);

// a-z to A-Z, and the code-page-437 letters 0x81, 0x82, 0x84, 0x86, 0x87,
// 0x94, 0xA4 to their capitals; every other byte unchanged.
std::string to_upper(std::string_view text);

// True when bit n of `word` is set.
bool attribute_bit(std::uint16_t word, int n);

}  // namespace zandrell
