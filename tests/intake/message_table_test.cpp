#include "intake/message_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandrell {
namespace {

struct Taken {
  std::string name;
  std::string subject;
};

MessageRow row_with(const std::string& subject, std::uint16_t node) {
  MessageRow row;
  row.attach_names = subject;
  row.dest_zone = 2;
  row.dest_net = 240;
  row.dest_node = node;
  row.attributes = 0x0112;
  row.immediate = 1;
  row.as_read.identity = {7, node};
  row.as_read.length = 190u + node;
  row.header_check = 0x9083410247301772u + node;
  return row;
}

// The table keeps the names and subjects of its rows in blocks of its
// own: every byte of each stays as taken, however many rows there are and
// however long a text is, and the rows taken first are still whole once
// many more blocks have been filled after them.
TEST(MessageTable, KeepsEveryNameAndSubjectByteForByte) {
  std::vector<Taken> cases = {
      {"1.MSG", "C:\\OUT\\A.ZIP"},
      {"\x81\x94\xA4\xFF.MSG", "C:\\\x84\x86\x87\\\x99.ZIP D:\\\xE1\xFE.ARC"},
      {"EMPTY.MSG", ""},
      {std::string(255, 'N') + ".MSG", std::string(72, 'S')},
      {"MANY.MSG", "A.ZIP  B.ZIP C.ZIP D.ZIP E.ZIP F.ZIP G.ZIP H.ZIP I.ZIP J.ZIP K.ZIP L.ZIP "},
      {"HUGE.MSG", std::string(70000, 'H') + "END"},  // beyond one block
      {"AFTER.MSG", "X.ZIP"},
  };
  for (std::size_t i = 0; i < 5000; ++i)
    cases.push_back({std::to_string(i) + ".MSG", "C:\\FILES\\F" + std::to_string(i) + "A.ZIP C:\\IN\\T" +
                                                     std::to_string(i) + ".TIC " + std::string(i % 40, 'Z')});
  MessageTable table("NETMAIL\\", cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    table.take(row_with(cases[i].subject, static_cast<std::uint16_t>(i)), cases[i].name);

  ASSERT_EQ(table.taken_count(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TakenMessage& row = table.row(i + 1);
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(row.name, cases[i].name);
    EXPECT_EQ(row.attach_names, cases[i].subject);
    EXPECT_EQ(table.path_of(i + 1), "NETMAIL\\" + cases[i].name);
    const MessageRow as_examined = row_with(cases[i].subject, static_cast<std::uint16_t>(i));
    EXPECT_EQ(row.dest_node, as_examined.dest_node);
    EXPECT_EQ(row.dest_net, 240);
    EXPECT_EQ(row.dest_zone, 2);
    EXPECT_EQ(row.attributes, 0x0112);
    EXPECT_EQ(row.immediate, 1);
    EXPECT_EQ(row.as_read.identity, as_examined.as_read.identity);
    EXPECT_EQ(row.as_read.length, as_examined.as_read.length);
    EXPECT_EQ(row.header_check, as_examined.header_check);
  }
}

}  // namespace
}  // namespace zandrell
