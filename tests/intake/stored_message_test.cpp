#include "intake/stored_message.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell {
namespace {

using testing::ScratchDirectory;
using testing::StoredMessageBuilder;

// A header whose every byte is set, so a field read at a wrong offset or
// in the wrong byte order shows.
std::string busy_header() {
  std::string bytes(190, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x40 + i % 50);
  return bytes;
}

TEST(StoredMessage, FieldsAtTheirOffsetsLowByteFirst) {
  std::string bytes = busy_header() + "TEXT";
  bytes[166] = '\x2C', bytes[167] = '\x01';
  bytes[174] = '\xFF', bytes[175] = '\xFF';
  bytes[186] = '\x10', bytes[187] = '\x01';
  StoredMessage message = parse_stored_message(bytes);
  EXPECT_EQ(message.dest_node, 300);
  EXPECT_EQ(message.dest_net, 65535);
  EXPECT_EQ(message.attributes, 0x0110);
  EXPECT_EQ(message.subject, bytes.substr(72, 72));
  EXPECT_EQ(message.text, "TEXT");

  EXPECT_TRUE(attribute_bit(message.attributes, 4));
  EXPECT_TRUE(attribute_bit(message.attributes, 8));
  EXPECT_FALSE(attribute_bit(message.attributes, 3));
  EXPECT_TRUE(attribute_bit(0x8000, 15));
  EXPECT_FALSE(attribute_bit(0x7FFF, 15));
}

TEST(StoredMessage, TextIsEverythingFromByte190) {
  const std::string header = busy_header();
  EXPECT_EQ(parse_stored_message(header.substr(0, 188)).text, "");
  EXPECT_EQ(parse_stored_message(header).text, "");
  EXPECT_EQ(parse_stored_message(header + std::string(1, '\0')).text, std::string(1, '\0'));
  std::string ten("\0\x01\r\n\xFF" "ab\0cd", 10);
  EXPECT_EQ(parse_stored_message(header + ten).text, ten);
}

TEST(DecodeSubject, EndsAtTheFirstNulThenTrailingBlanksGo) {
  struct Case {
    const char* name;
    std::string field, decoded;
  };
  auto padded = [](std::string text, char pad) { return text + std::string(72 - text.size(), pad); };
  const Case cases[] = {
      {"path and NULs", padded("c:\\files\\a.zip", '\0'), "C:\\FILES\\A.ZIP"},
      {"text after the NUL", padded(std::string("A.ZIP\0XY", 8), '\0'), "A.ZIP"},
      // What a writer that does not clear its buffer leaves behind the NUL.
      {"garbage after the NUL", std::string("C:\\A.ZIP\0\x88\x13\r\nB.TIC \x1A\xFF", 19) + std::string(53, 'z'),
       "C:\\A.ZIP"},
      {"NUL then blanks", padded(std::string("A.ZIP\0", 6), ' '), "A.ZIP"},
      {"blanks before the NUL", padded(std::string("A.ZIP  \0B.ZIP", 13), '\0'), "A.ZIP"},
      {"NUL first", padded(std::string("\0C:\\A.ZIP", 10), ' '), ""},
      {"all blanks", std::string(72, ' '), ""},
      {"all NULs", std::string(72, '\0'), ""},
      {"leading blanks stay", padded("  x.zip", ' '), "  X.ZIP"},
      {"full field without NUL", std::string(72, 'q'), std::string(72, 'Q')},
      {"control bytes before the NUL stay", padded("a\rb\x1A", '\0'), "A\rB\x1A"},
      {"code-page-437 letters", padded("\x81" "ber\x94.zip", '\0'), "\x9A" "BER\x99.ZIP"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_subject(c.field), c.decoded) << c.name;
}

TEST(HoldsControlByte, BelowBlankAndDeleteOnly) {
  for (int b = 0; b < 256; ++b) {
    std::string subject = "C:\\A" + std::string(1, static_cast<char>(b)) + ".ZIP";
    EXPECT_EQ(holds_control_byte(subject), b < 0x20 || b == 0x7F) << "byte 0x" << std::hex << b;
  }
  EXPECT_FALSE(holds_control_byte(""));
  EXPECT_FALSE(holds_control_byte("C:\\OUT\\A.ZIP C:\\OUT\\\x9A" "BER.ZIP"));
}

TEST(ToUpper, LettersAndSevenCodePageLetters) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string expected = all;
  for (std::size_t b = 'a'; b <= 'z'; ++b) expected[b] = static_cast<char>(b - 32);
  const unsigned char pairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                    {0x87, 0x80}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (auto [from, to] : pairs) expected[from] = static_cast<char>(to);
  std::string upper = to_upper(all);
  ASSERT_EQ(upper.size(), 256u);
  for (std::size_t b = 0; b < 256; ++b) EXPECT_EQ(upper[b], expected[b]) << "byte 0x" << std::hex << b;
}

TEST(ReadStoredMessage, LengthsThroughTheSystem) {
  ScratchDirectory dir;
  auto platform = make_system_platform({}, dir.path().string());
  StoredMessageBuilder builder;
  builder.to_node(240, 5).with_subject("A.ZIP");
  const std::string full = builder.bytes();

  struct Case {
    const char* name;
    std::size_t length;  // 0: no file
    ReadStatus status;
  };
  const Case cases[] = {
      {"missing", 0, ReadStatus::missing},
      {"1 byte", 1, ReadStatus::bad_length},
      {"187 bytes", 187, ReadStatus::bad_length},
      // Every field read is there, but the header is not whole.
      {"188 bytes", 188, ReadStatus::bad_length},
      {"189 bytes", 189, ReadStatus::bad_length},
      {"190 bytes", 190, ReadStatus::read},
      {"191 bytes", 191, ReadStatus::read},
      {"200 bytes", 200, ReadStatus::read},
      {"one byte short of the first read", 4095, ReadStatus::read},
      {"the first read exactly", 4096, ReadStatus::read},
      {"one byte past the first read", 4097, ReadStatus::read},
      {"40000 bytes", 40000, ReadStatus::read},
      {"1 MiB less one byte", 1024 * 1024 - 1, ReadStatus::read},
      {"1 MiB", 1024 * 1024, ReadStatus::bad_length},
  };
  for (const Case& c : cases) {
    std::string name = "NETMAIL\\" + std::to_string(c.length) + ".MSG";
    std::string bytes = full + std::string(c.length > 190 ? c.length - 190 : 0, 'x');
    bytes.resize(c.length);
    if (c.length != 0) dir.write(name, bytes);
    ReadResult result = read_stored_message(*platform, name);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.length, c.length) << c.name;
    if (c.status != ReadStatus::read) continue;
    EXPECT_EQ(result.message.dest_net, 240) << c.name;
    EXPECT_EQ(result.message.dest_node, 5) << c.name;
    EXPECT_EQ(result.message.attributes, testing::local_attach) << c.name;
    EXPECT_EQ(result.message.subject.size(), 72u) << c.name;
    EXPECT_EQ(result.message.text.size(), c.length > 190 ? c.length - 190 : 0) << c.name;
    EXPECT_EQ(dir.read(name), bytes) << c.name << ": the file is never changed";
  }
}

}  // namespace
}  // namespace zandrell
