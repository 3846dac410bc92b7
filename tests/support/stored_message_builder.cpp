#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

void put_text(std::string& header, std::size_t offset, std::size_t width, std::string_view text) {
  header.replace(offset, std::min(width, text.size()), text.substr(0, width));
}

void put_word(std::string& header, std::size_t offset, std::uint16_t value) {
  header[offset] = static_cast<char>(value & 0xFF);
  header[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

std::string StoredMessageBuilder::bytes() const {
  std::string header(190, '\0');
  put_text(header, 0, 36, from);
  put_text(header, 36, 36, to);
  put_text(header, 72, 72, subject);
  put_text(header, 144, 20, "20 Dec 26  20:00:00");
  put_word(header, 166, dest_node);
  put_word(header, 168, orig_node);
  put_word(header, 172, orig_net);
  put_word(header, 174, dest_net);
  put_word(header, 186, attributes);
  return header + text;
}

std::string control_line(std::string_view line) { return "\x01" + std::string(line) + "\r"; }

}  // namespace zandrell::testing
