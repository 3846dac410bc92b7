#pragma once
// Stored message files (*.MSG) built in the tests, header fields by name.

#include <cstdint>
#include <string>
#include <string_view>

namespace zandrell::testing {

// Attribute words used by the tests.
inline constexpr std::uint16_t crash_bit = 0x0002, sent_bit = 0x0008, file_attached_bit = 0x0010,
                               local_bit = 0x0100, hold_bit = 0x0200;
inline constexpr std::uint16_t local_attach = file_attached_bit | local_bit;

struct StoredMessageBuilder {
  std::string from = "Sysop", to = "Sysop";
  std::string subject;  // padded with NUL to 72 bytes (cut at 72)
  std::uint16_t dest_node = 0, dest_net = 0, orig_node = 0, orig_net = 0;
  std::uint16_t attributes = local_attach;
  std::string text;     // everything from offset 190, as given

  StoredMessageBuilder& with_subject(std::string_view s) { subject = s; return *this; }
  StoredMessageBuilder& to_node(std::uint16_t net, std::uint16_t node) { dest_net = net; dest_node = node; return *this; }
  StoredMessageBuilder& with_attributes(std::uint16_t a) { attributes = a; return *this; }
  StoredMessageBuilder& with_text(std::string_view t) { text = t; return *this; }

  // The file's bytes: 190-byte header, then the text.
  std::string bytes() const;
};

// The control line 0x01 + `line` + CR.
std::string control_line(std::string_view line);

}  // namespace zandrell::testing
