#include "queue/row_entries.h"

#include <algorithm>

#include "intake/stored_message.h"
#include "queue/queue_naming.h"

namespace zandrell {
namespace {

// Both a TIC file's copy and an entry's name part are cut to an 8.3 name's
// 12 characters.
constexpr std::size_t name_window = 12;

std::string_view last_characters(std::string_view text, std::size_t n) {
  return text.substr(text.size() - std::min(text.size(), n));
}

}  // namespace

std::string_view priority_prefix(std::uint16_t attributes, std::uint8_t immediate) {
  if (attribute_bit(attributes, attribute::crash)) return "C T ";
  if (attribute_bit(attributes, attribute::hold)) return "H T ";
  if (immediate == 1) return "I T ";
  return "N T ";
}

std::string name_part(std::string_view path) {
  std::string_view last = last_characters(path, name_window);
  // Both separators count, as in every path the program reads.
  std::size_t separator = last.find_last_of("\\/");
  return std::string(separator == std::string_view::npos ? last : last.substr(separator + 1));
}

std::vector<QueuedFile> row_entries(const Routing& row, std::string_view attach_names, const Settings& settings) {
  std::string_view prefix = priority_prefix(row.attributes, row.immediate);
  std::vector<QueuedFile> files;
  for (std::string& piece : split_subject(attach_names)) {
    if (piece.empty()) continue;
    QueuedFile file;
    if (piece.ends_with("TIC")) {
      std::string name(last_characters(piece, name_window));
      file.path = settings.attach_target_dir + name;
      file.copy = TicCopy{name, settings.attach_source_dir + name};
    } else {
      file.path = std::move(piece);
    }
    file.entry = std::string(prefix) + file.path + " " + name_part(file.path) + " K";
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace zandrell
