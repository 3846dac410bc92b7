/*
 * Turns values into the blank-separated words of a record line and parses them back. Empty bytes
 * are written as "-", so no word of hex is ever empty and the count of words stays fixed. The
 * readers report bad input by nullopt or false instead of throwing, and leave it to the caller to
 * refuse the line. The CRC can be carried from one piece of text to the next.
 */
#include "commit/record_words.h"

#include <array>

#include "intake/stored_message.h"

namespace zandrell::record_words {

std::string hex(std::string_view bytes) {
  if (bytes.empty()) return "-";
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    // Without the cast, a byte from 0x80 up could be negative where char is signed, and the shift
    // would give an index before the table.
    auto c = static_cast<unsigned char>(byte);
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

std::optional<std::string> from_hex(std::string_view text) {
  if (text == "-") return std::string();
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // The end is tested too, because from_chars takes "4G" as 4 without an error and stops at the
    // G.
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

std::string path(std::string_view path) {
  constexpr std::string_view mark = "=";
  // The path "=a" becomes "=3D61"; the escape for a leading "=" keeps a plain path from being read
  // as hex.
  if (holds_control_byte(path) || path.starts_with(mark)) return std::string(mark) + hex(path);
  return std::string(path);
}

std::optional<std::string> read_path(std::string_view text) {
  if (!text.starts_with('=')) return text.empty() ? std::nullopt : std::optional(std::string(text));
  std::optional<std::string> bytes = from_hex(text.substr(1));
  // "=-" decodes to no bytes, and an empty path is refused in this form as in the plain one.
  return bytes && !bytes->empty() ? bytes : std::nullopt;
}

std::string identity(const FileIdentity& identity) {
  return std::to_string(identity.volume) + " " + std::to_string(identity.index);
}

std::string mark(const AppendingFile::Mark& mark) {
  return std::to_string(mark.length) + " " + std::to_string(mark.position) + " " + hex(mark.overwritten) + " " +
         hex(mark.line_end);
}

// With count 2, "a b c d" gives "a", "b" and "c d". Too few blanks give fewer words, so callers
// check the size; two blanks in a row give an empty word.
std::vector<std::string_view> split(std::string_view line, std::size_t count) {
  std::vector<std::string_view> found;
  while (found.size() < count) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) break;
    found.push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  found.push_back(line);
  return found;
}

bool read_identity(const std::vector<std::string_view>& words, std::size_t at, FileIdentity& identity) {
  // Further words may follow, as a mark does in a SEGMENT entry. On false, the volume may already
  // have been set.
  return words.size() >= at + 2 && number(words[at], identity.volume) && number(words[at + 1], identity.index);
}

bool read_mark(const std::vector<std::string_view>& words, std::size_t at, AppendingFile::Mark& mark) {
  if (words.size() != at + 4) return false;
  std::optional<std::string> overwritten = from_hex(words[at + 2]);
  std::optional<std::string> line_end = from_hex(words[at + 3]);
  // The position is compared with the length before the subtraction, which would wrap around
  // otherwise. Length 120 and position 118 call for exactly 2 overwritten bytes. On false, the
  // length and position may already have been changed.
  if (!overwritten || !line_end || !number(words[at], mark.length) || !number(words[at + 1], mark.position) ||
      mark.position > mark.length || overwritten->size() != mark.length - mark.position ||
      (!line_end->empty() && *line_end != "\n" && *line_end != "\r\n") ||
      (!line_end->empty() && mark.position == 0))
    return false;
  mark.overwritten = std::move(*overwritten);
  mark.line_end = std::move(*line_end);
  return true;
}

std::uint32_t crc32(std::string_view text, std::uint32_t before) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // This undoes the final inversion of the call before, so crc32(b, crc32(a)) equals the CRC of a
  // and b joined; the default 0 gives the usual start of all ones.
  std::uint32_t crc = before ^ 0xFFFFFFFFu;
  for (char byte : text) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string check(std::uint32_t crc) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  // Filled from the last digit backwards, with leading zeros kept: 0x1F gives "0000001F".
  for (std::size_t i = 8; i-- > 0; crc >>= 4) text[i] = digits[crc & 15];
  return text;
}

}  // namespace zandrell::record_words
