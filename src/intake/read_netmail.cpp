#include "intake/read_netmail.h"

#include <optional>
#include <string>

#include "config/number_conversion.h"
#include "intake/control_lines.h"
#include "intake/message_lines.h"
#include "intake/stored_message.h"

namespace zandrell {
namespace {

// A text of at most 3 bytes (CR, LF, NUL) counts as empty.
constexpr std::size_t longest_empty_text = 3;

bool selected(std::uint16_t attributes, const Settings& settings) {
  return attribute_bit(attributes, attribute::file_attached) == 1 && attribute_bit(attributes, attribute::sent) == 0 &&
         (attribute_bit(attributes, attribute::local) == 1 || settings.include_non_local);
}

// What becomes of one message whose header is in `row`.
ControlOutcome examine(const StoredMessage& message, const Settings& settings, MessageRow& row) {
  if (!selected(message.attributes, settings)) return ControlOutcome::skip;
  std::size_t count = control_line_count(message.text);
  if (count > 0) {
    std::string source = line_source(to_upper(message.text));
    return apply_control_lines(split_message_lines(source, count + 1), settings, row);
  }
  if (message.text.size() > longest_empty_text) return ControlOutcome::skip;
  std::optional<std::uint16_t> zone = to_column_integer(settings.default_zone);
  if (!zone) return ControlOutcome::cannot_queue;
  row.dest_zone = *zone;
  row.dest_point = 0;
  row.immediate = 0;
  return ControlOutcome::take;
}

void report_error(ActivityLog& log, std::string_view what, std::string_view path) {
  log.report_line(std::string("ERROR.  ") + std::string(what) + to_upper(path));
}

}  // namespace

MessageTable read_netmail(Platform& platform, const Settings& settings, ActivityLog& log,
                          std::size_t message_count) {
  MessageTable table(message_count);
  std::vector<std::string> names = platform.find_files(settings.netmail_dir + "*.MSG");
  log.report_line("Reading Netmail Messages");
  for (const std::string& name : names) {
    std::string path = settings.netmail_dir + name;
    MessageRow& row = table.begin_message();
    ReadResult read = read_stored_message(platform, path);
    if (read.status != ReadStatus::read) {
      table.skip_message();
      if (read.status == ReadStatus::bad_length) report_error(log, "BAD MESSAGE ", path);
      continue;
    }
    const StoredMessage& message = read.message;
    row.attributes = message.attributes;
    row.attach_names[0] = decode_subject(message.subject);
    row.dest_node = message.dest_node;
    row.dest_net = message.dest_net;

    switch (examine(message, settings, row)) {
      case ControlOutcome::skip:
        table.skip_message();
        break;
      case ControlOutcome::cannot_queue:
        table.skip_message();
        report_error(log, "CANNOT QUEUE ", path);
        break;
      case ControlOutcome::take: {
        // Taking a message it could not delete afterwards would queue it
        // again on every run.
        std::optional<FileAttributes> attributes = platform.file_attributes(path);
        if (!attributes || attributes->read_only) {
          table.skip_message();
          if (attributes) report_error(log, "CANNOT DELETE ", path);
          break;
        }
        row.message_path = path;
        table.take_message();
        break;
      }
    }
  }
  return table;
}

}  // namespace zandrell
