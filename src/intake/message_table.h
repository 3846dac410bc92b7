#pragma once
// The taken messages: one row per message the reading pass takes, in the
// order it met them. Rows are numbered from 1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zandrell {

struct MessageRow {
  // The decoded subject: the paths of the attached files, separated by
  // blanks. Kept as read; what the queue makes of it is `row_entries`.
  std::string attach_names;
  std::uint16_t dest_node = 0;
  std::uint16_t dest_net = 0;
  std::uint16_t dest_zone = 0;
  std::uint16_t dest_point = 0;
  std::uint16_t attributes = 0;
  std::string queue_name;     // empty while unnamed, and for a row refused a name
  std::uint8_t immediate = 0; // 1 when the message asks to be sent at once
  // The stored message's path: deleted only once its entries are safe, and
  // only while the file there is still the one read, as `as_read` says.
  std::string message_path;
  FileFacts as_read;
  std::uint64_t header_check = 0;  // its header as read (header_check)
};

class MessageTable {
 public:
  // A table with room for `message_count` messages (the stored messages
  // listed); rows are made as the reading pass needs them.
  explicit MessageTable(std::size_t message_count) { rows_.reserve(message_count); }

  // Rows 1 to taken_count() are the taken messages.
  std::size_t taken_count() const { return taken_count_; }
  // The rows made so far: taken_count(), plus one when the last message
  // read was skipped (its row waits for the next one).
  std::size_t row_count() const { return rows_.size(); }

  MessageRow& row(std::size_t r) { return rows_[r - 1]; }
  const MessageRow& row(std::size_t r) const { return rows_[r - 1]; }

  // The reading pass: each message read gets the next row (emptied). A
  // taken message keeps it; a skipped one gives it back with skip_message,
  // and the next message overwrites it.
  MessageRow& begin_message() {
    if (taken_count_ == rows_.size()) rows_.emplace_back();
    MessageRow& current = rows_[taken_count_++];
    current = MessageRow{};
    return current;
  }
  void skip_message() { --taken_count_; }

 private:
  std::vector<MessageRow> rows_;
  std::size_t taken_count_ = 0;
};

}  // namespace zandrell
