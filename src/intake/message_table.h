#pragma once
// The taken messages: one row per message the reading pass takes, in the
// order it met them. Rows are numbered from 1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "intake/text_store.h"
#include "platform/platform.h"

namespace zandrell {

// Where a message goes and how: its destination, and what sets the
// priority of its queue entries.
struct Routing {
  std::uint16_t dest_node = 0;
  std::uint16_t dest_net = 0;
  std::uint16_t dest_zone = 0;
  std::uint16_t dest_point = 0;
  std::uint16_t attributes = 0;
  std::uint8_t immediate = 0;  // 1 when the message asks to be sent at once
};

// One message as the reading pass examines it.
struct MessageRow : Routing {
  // The decoded subject: the paths of the attached files, separated by
  // blanks. Kept as read; what the queue makes of it is `row_entries`.
  std::string attach_names;
  // For a taken message, what its file was as read: it is deleted only
  // while the file at its path is still that one.
  FileFacts as_read;
  std::uint64_t header_check = 0;  // its header as read (header_check)
};

// A row of the table: a taken message as the queue and the commit need
// it, its texts kept in the table's store.
struct TakenMessage : Routing {
  std::string_view attach_names;  // as MessageRow::attach_names
  std::string_view name;          // its stored message's name, as listed
  FileFacts as_read;
  std::uint64_t header_check = 0;
};

class MessageTable {
 public:
  // A table of the messages listed in `directory` (a directory text as in
  // the settings), with room for `message_count` of them.
  MessageTable(std::string directory, std::size_t message_count) : directory_(std::move(directory)) {
    rows_.reserve(message_count);
  }

  // The reading pass: the message `name` of the directory, examined into
  // `row`, is taken as the next row.
  void take(const MessageRow& row, std::string_view name) {
    TakenMessage& taken = rows_.emplace_back();
    static_cast<Routing&>(taken) = row;
    taken.attach_names = texts_.keep(row.attach_names);
    taken.name = texts_.keep(name);
    taken.as_read = row.as_read;
    taken.header_check = row.header_check;
  }

  std::size_t taken_count() const { return rows_.size(); }
  const TakenMessage& row(std::size_t r) const { return rows_[r - 1]; }

  // The directory the messages are in, and the path of row r's message.
  const std::string& directory() const { return directory_; }
  std::string path_of(std::size_t r) const { return directory_ + std::string(row(r).name); }

 private:
  std::string directory_;
  TextStore texts_;
  std::vector<TakenMessage> rows_;
};

}  // namespace zandrell
