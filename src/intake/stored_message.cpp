#include "intake/stored_message.h"

namespace zandrell {
namespace {

std::uint16_t word_at(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

}  // namespace

StoredMessage parse_stored_message(std::string_view bytes) {
  StoredMessage message;
  message.subject = std::string(bytes.substr(subject_offset, subject_length));
  message.dest_node = word_at(bytes, dest_node_offset);
  message.dest_net = word_at(bytes, dest_net_offset);
  message.attributes = word_at(bytes, attributes_offset);
  if (bytes.size() > text_offset) message.text = std::string(bytes.substr(text_offset));
  if (bytes.size() >= text_offset) message.header_check = header_check(bytes);
  return message;
}

std::uint64_t header_check(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < text_offset; ++i) {
    if (i == attributes_offset || i == attributes_offset + 1) continue;
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
  }
  return hash;
}

ReadResult read_stored_message(Platform& platform, std::string_view path) {
  OpenAttempt opened = platform.try_open_for_reading(path, Place::read_message);
  if (opened.refusal == failure::file_not_found) return {ReadStatus::missing, {}, 0, nullptr};
  if (!opened.file) return {ReadStatus::refused, {}, 0, nullptr, opened.refusal};
  std::unique_ptr<File> file = std::move(opened.file);
  // A read that comes back short has met the end of the file: a message
  // shorter than the first read costs no call to learn its length.
  ReadAttempt first = file->try_read_at(0, first_read_size, Place::read_message);
  if (first.refusal != 0) return {ReadStatus::refused, {}, 0, nullptr, first.refusal};
  std::string bytes = std::move(first.bytes);
  if (bytes.size() == first_read_size) {
    std::uint64_t length = file->length(Place::read_message);
    if (length > longest_stored_message) return {ReadStatus::bad_length, {}, length, std::move(file)};
    if (length > bytes.size()) {
      ReadAttempt rest = file->try_read_at(bytes.size(), static_cast<std::size_t>(length - bytes.size()), Place::read_message);
      if (rest.refusal != 0) return {ReadStatus::refused, {}, 0, nullptr, rest.refusal};
      bytes += rest.bytes;
    }
  }
  if (bytes.size() < shortest_stored_message) return {ReadStatus::bad_length, {}, bytes.size(), std::move(file)};
  std::uint64_t length = bytes.size();
  return {ReadStatus::read, parse_stored_message(bytes), length, std::move(file)};
}

std::string decode_subject(std::string_view subject) {
  // FTS-0001 ends the subject at its NUL: what follows in the field is
  // whatever the writing program left in its buffer.
  subject = subject.substr(0, subject.find('\0'));
  std::size_t end = subject.find_last_not_of(' ');
  return to_upper(subject.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool holds_control_byte(std::string_view text) {
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::string to_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (b) {
      case 0x81: b = 0x9A; break;
      case 0x82: b = 0x90; break;
      case 0x84: b = 0x8E; break;
      case 0x86: b = 0x8F; break;
      case 0x87: b = 0x80; break;
      case 0x94: b = 0x99; break;
      case 0xA4: b = 0xA5; break;
      default:
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    }
    c = static_cast<char>(b);
  }
  return upper;
}

bool attribute_bit(std::uint16_t word, int n) { return ((word >> n) & 1) != 0; }

}  // namespace zandrell
