#include "intake/examine_message.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/number_conversion.h"
#include "intake/control_lines.h"
#include "intake/letter_text.h"
#include "intake/queue_file_name.h"
#include "intake/text_lines.h"
#include "intake/stored_message.h"
#include "platform/path_rules.h"

namespace zandrell {
namespace {

// A text of at most 3 bytes (CR, LF, NUL) counts as empty.
constexpr std::size_t longest_empty_text = 3;

std::optional<Verdict> attribute_rule(std::uint16_t attributes, const Settings& settings) {
  if (!attribute_bit(attributes, attribute::file_attached)) return Verdict{Rule::not_file_attach};
  if (attribute_bit(attributes, attribute::sent)) return Verdict{Rule::already_sent};
  if (!attribute_bit(attributes, attribute::local) && !settings.include_non_local) return Verdict{Rule::not_local};
  return std::nullopt;
}

Verdict text_rule(const StoredMessage& message, const Settings& settings, MessageRow& row) {
  std::size_t count = control_line_count(message.text);
  if (count > 0) {
    std::string source = line_source(to_upper(message.text));
    std::vector<std::string_view> lines = split_message_lines(source, count + 1);
    Verdict verdict = apply_control_lines(lines, settings, row);
    // The line as stored: upper-casing moves no byte, so it stands at the
    // same place in the text.
    if (verdict.rule == Rule::body_not_empty) {
      std::string_view line = lines[verdict.line - 1];
      verdict.letter = message.text.substr(static_cast<std::size_t>(line.data() - source.data()), line.size() - 1);
    }
    return verdict;
  }
  if (message.text.size() > longest_empty_text) return {Rule::text_not_empty, 0, message.text.size()};
  std::optional<std::uint16_t> zone = to_column_integer(settings.default_zone);
  if (!zone) return {Rule::number_too_large};
  row.dest_zone = *zone;
  row.dest_point = 0;
  row.immediate = 0;
  return {Rule::taken};
}

// Taking a message it could not delete afterwards would queue it again on
// every run.
std::optional<Verdict> deletion_rule(const DirectoryAccess& netmail, const FileFacts& facts) {
  if (netmail.read_only_volume) return Verdict{Rule::read_only_file_system};
  if (!netmail.may_write) return Verdict{Rule::directory_not_writable};
  if (netmail.own_files_only && !facts.owned) return Verdict{Rule::owned_by_another_user};
  if (facts.read_only) return Verdict{Rule::read_only};
  return std::nullopt;
}

}  // namespace

bool names_itself(std::string_view name) {
  return std::find_if(name.begin(), name.end(), path_rules::is_separator) == name.end();
}

Verdict examine_listed_message(Platform& platform, const Settings& settings, const DirectoryAccess& netmail,
                               std::string_view name, MessageRow& row) {
  // Joined to the directory, such a name is a path that leads elsewhere:
  // "14\X.MSG" to the file X.MSG of the subdirectory 14, "A\..\..\X.MSG"
  // out of the netmail directory. It is never opened.
  if (!names_itself(name)) return {Rule::name_not_a_file_name};
  return examine_stored_message(platform, settings, netmail, settings.netmail_dir + std::string(name), row);
}

Verdict examine_stored_message(Platform& platform, const Settings& settings, const DirectoryAccess& netmail,
                               std::string_view path, MessageRow& row) {
  ReadResult read = read_stored_message(platform, path);
  if (read.status == ReadStatus::missing) return {Rule::gone};
  if (read.status == ReadStatus::refused) {
    Verdict unreadable{Rule::unreadable};
    unreadable.refusal = read.refusal;
    return unreadable;
  }
  if (read.status == ReadStatus::bad_length) return {Rule::bad_length, 0, read.length};
  const StoredMessage& message = read.message;
  row.attributes = message.attributes;
  row.header_check = message.header_check;
  row.attach_names = decode_subject(message.subject);
  row.dest_node = message.dest_node;
  row.dest_net = message.dest_net;

  // First the rules that leave a message silently, as no message for the
  // queue; then the ones that keep a message meant for it, with its ERROR
  // line: the subject, then the destination, then the delete.
  if (std::optional<Verdict> refused = attribute_rule(message.attributes, settings)) return *refused;
  Verdict verdict = text_rule(message, settings, row);
  if (verdict.rule != Rule::taken && verdict.rule != Rule::number_too_large) return verdict;
  // The rules above look at the lines the control lines are read from;
  // a letter may stand on any line of the text.
  if (std::optional<LetterLine> letter = first_letter_line(message.text))
    return {Rule::body_not_empty, letter->line, letter->length, 0, 0, std::string(letter->text)};
  // Each byte of the subject goes into a queue line, the log and the
  // screen: a CR or LF would add lines of its own, a 0x1A would move the
  // next append into this line.
  if (holds_control_byte(row.attach_names)) return {Rule::bad_subject};
  if (verdict.rule == Rule::number_too_large) return verdict;
  if (!queue_file_name(row)) return {Rule::unnamed_destination};
  FileFacts facts = read.file->facts(Place::read_message);
  if (std::optional<Verdict> kept = deletion_rule(netmail, facts)) return *kept;
  // The length read, not the one looked at after: a file that grew or
  // shrank in between is no longer the one read.
  facts.length = read.length;
  row.as_read = facts;
  return verdict;
}

}  // namespace zandrell
