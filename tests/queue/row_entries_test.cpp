#include "queue/row_entries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

Settings tic_settings() {
  Settings settings;
  settings.attach_source_dir = "TICIN\\";
  settings.attach_target_dir = "TICOUT\\";
  return settings;
}

MessageRow row_with(std::string subject, std::uint16_t attributes = local_attach, std::uint8_t immediate = 0) {
  MessageRow row;
  row.attach_names = std::move(subject);
  row.attributes = attributes;
  row.immediate = immediate;
  return row;
}

// A file as the test expects it: path, entry, and for a TIC file the copy's
// name and source.
struct Expected {
  std::string path;
  std::string entry;
  std::optional<TicCopy> copy = std::nullopt;
};

TEST(RowEntries, EveryNonEmptyPieceOfTheSubjectQueuesOneFile) {
  struct Case {
    const char* name;
    MessageRow row;
    std::vector<Expected> files;
  };
  const Case cases[] = {
      {"one file", row_with("C:\\OUT\\NEWS.ZIP"), {{"C:\\OUT\\NEWS.ZIP", "N T C:\\OUT\\NEWS.ZIP NEWS.ZIP K"}}},
      {"two files, one prefix for the row",
       row_with("C:\\F\\A.ZIP C:\\F\\B.ZIP", local_attach | crash_bit),
       {{"C:\\F\\A.ZIP", "C T C:\\F\\A.ZIP A.ZIP K"}, {"C:\\F\\B.ZIP", "C T C:\\F\\B.ZIP B.ZIP K"}}},
      {"empty pieces name no file", row_with(" A.ZIP  B.ZIP ", local_attach, 1),
       {{"A.ZIP", "I T A.ZIP A.ZIP K"}, {"B.ZIP", "I T B.ZIP B.ZIP K"}}},
      {"empty subject", row_with(""), {}},
      {"TIC file queued as its copy", row_with("C:\\IN\\AB12CD34.TIC", hold_bit),
       {{"TICOUT\\AB12CD34.TIC", "H T TICOUT\\AB12CD34.TIC AB12CD34.TIC K", TicCopy{"AB12CD34.TIC", "TICIN\\AB12CD34.TIC"}}}},
      {"TIC name cut to its last 12 characters", row_with("D:\\NET\\IN\\AB.TIC"),
       {{"TICOUT\\ET\\IN\\AB.TIC", "N T TICOUT\\ET\\IN\\AB.TIC AB.TIC K", TicCopy{"ET\\IN\\AB.TIC", "TICIN\\ET\\IN\\AB.TIC"}}}},
      {"TIC not at the end is no TIC file", row_with("C:\\TIC\\A.TICK"), {{"C:\\TIC\\A.TICK", "N T C:\\TIC\\A.TICK A.TICK K"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QueuedFile> files = row_entries(c.row, tic_settings());
    ASSERT_EQ(files.size(), c.files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].path, c.files[i].path);
      EXPECT_EQ(files[i].entry, c.files[i].entry);
      ASSERT_EQ(files[i].copy.has_value(), c.files[i].copy.has_value());
      if (!files[i].copy) continue;
      EXPECT_EQ(files[i].copy->name, c.files[i].copy->name);
      EXPECT_EQ(files[i].copy->source, c.files[i].copy->source);
    }
  }
}

// "F1 F2 ... Fn" with n - 1 blanks.
std::string numbered_names(std::size_t n) {
  std::string subject;
  for (std::size_t i = 1; i <= n; ++i) subject += (i > 1 ? " F" : "F") + std::to_string(i);
  return subject;
}

TEST(RowEntries, NoPieceIsDroppedHoweverManyTheSubjectHolds) {
  for (std::size_t pieces : {std::size_t{1}, std::size_t{20}, std::size_t{26}}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    MessageRow row = row_with(numbered_names(pieces));
    std::vector<QueuedFile> files = row_entries(row, tic_settings());
    ASSERT_EQ(files.size(), pieces);
    for (std::size_t j = 0; j < files.size(); ++j) EXPECT_EQ(files[j].path, "F" + std::to_string(j + 1));
    EXPECT_EQ(row.attach_names, numbered_names(pieces)) << "the subject is kept";
  }
}

}  // namespace
}  // namespace zandrell::testing
