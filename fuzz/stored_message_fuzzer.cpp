// Any bytes as a stored message. Its pieces, whatever its attributes: the
// header read, the subject decoded and split, the control lines split and
// applied, the queue name formed. Then a whole run over it: the run ends
// normally, and when it deleted the message, its text held no letter,
// every attached file it named stands in a queue file, and the queue files
// hold nothing but printable lines ended by CR LF.

#include <cstdint>
#include <string>

#include "config/read_settings.h"
#include "driver/main_sequence.h"
#include "fuzz_check.h"
#include "intake/control_lines.h"
#include "intake/letter_text.h"
#include "intake/stored_message.h"
#include "intake/text_lines.h"
#include "memory_platform.h"
#include "queue/queue_entries.h"
#include "queue/queue_naming.h"
#include "queue/row_entries.h"
#include "fuzz_configuration.h"

using namespace zandrell;

namespace {

const std::string configuration = fuzzing::fuzz_configuration();

Settings settings() {
  fuzzing::MemoryPlatform platform;
  platform.put("ZANDRELL.CFG", configuration);
  return read_settings(platform);
}

void examine_pieces(const std::string& bytes) {
  static const Settings own = settings();
  StoredMessage message = parse_stored_message(bytes);
  MessageRow row;
  row.dest_net = message.dest_net;
  row.dest_node = message.dest_node;
  row.attributes = message.attributes;
  row.attach_names = decode_subject(message.subject);
  FUZZ_CHECK(row.attach_names.find('\0') == std::string::npos);
  std::size_t count = control_line_count(message.text);
  std::string source = line_source(to_upper(message.text));
  std::vector<std::string_view> lines = split_message_lines(source, count + 1);
  FUZZ_CHECK(lines.size() == count + 1);
  for (std::string_view line : lines) FUZZ_CHECK(!line.empty() && line.back() == '\r');
  if (count > 0) (void)apply_control_lines(lines, own, row);
  if (std::optional<std::string> name = queue_file_name(row)) FUZZ_CHECK(name->size() == 11 || name->size() == 12);
  std::string_view prefix = priority_prefix(row.attributes, row.immediate);
  FUZZ_CHECK(prefix.size() == 4);
  for (const QueuedFile& file : row_entries(row, own)) {
    std::string name = name_part(file.path);
    FUZZ_CHECK(name.size() <= 12);
    FUZZ_CHECK(file.entry == std::string(prefix) + file.path + " " + name + " K");
    FUZZ_CHECK(progress_text(row, file.path).ends_with(file.path));
  }
}

// Lines of bytes 0x20 and up (but 0x7F), each ended by CR LF.
bool printable_lines(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return false;
  }
  return bytes.empty() || bytes.ends_with("\r\n");
}

// The path a piece of the subject is queued under.
std::string queued_path(const std::string& piece) {
  if (!piece.ends_with("TIC")) return piece;
  return "TICOUT\\" + piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 12));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= shortest_stored_message) examine_pieces(bytes);

  fuzzing::MemoryPlatform platform;
  platform.put("ZANDRELL.CFG", configuration);
  platform.put("NETMAIL\\1.MSG", bytes);
  platform.put("TICIN\\0A1B2C3D.TIC", "TIC file\r\n");
  RunResult result = run_program(platform, {});
  FUZZ_CHECK(result == RunResult::work_done || result == RunResult::nothing_taken);
  if (platform.get("NETMAIL\\1.MSG")) return 0;

  FUZZ_CHECK(result == RunResult::work_done);
  FUZZ_CHECK(!first_letter_line(parse_stored_message(bytes).text));
  std::string queued;
  for (const auto& [key, file] : platform.files())
    if (key.starts_with("QUEUE\\")) {
      FUZZ_CHECK(printable_lines(file->bytes));
      queued += file->bytes;
    }
  for (const std::string& piece : split_subject(decode_subject(parse_stored_message(bytes).subject)))
    if (!piece.empty()) FUZZ_CHECK(queued.find(queued_path(piece) + " ") != std::string::npos);
  return 0;
}
