#include "commit/commit_record.h"

#include <gtest/gtest.h>

#include "commit/record_words.h"

namespace zandrell::testing {
namespace {

CommitRecord example() {
  CommitRecord record;
  // Written over a 0x1A mark; the second file's bytes are not plain lines.
  record.queue_files.push_back({"QUEUE\\Q-00206O.005", {48, 47, "\x1A", ""},
                                "C T C:\\OUT\\CRASH.ZIP CRASH.ZIP K\r\nN T C:\\OUT\\A B.ZIP A B.ZIP K\r\n", {65024, 77}});
  record.queue_files.push_back(
      {"QUEUE\\Q-POINT.003", {0, 0, "", ""}, std::string("N T X\x1B K\r\nN T Y", 14), {65024, 78}});
  // Its last line had no line end: the run's first row comes after one.
  record.queue_files.push_back(
      {"QUEUE\\Q-00206O.007", {9, 9, "", "\r\n"}, "\r\nN T C:\\B.ZIP B.ZIP K\r\n", {65024, 79}});
  // A path that begins with the hex mark is written in hex too.
  record.copies = {"TICOUT\\0A1B2C3D.TIC", "=TIC\\A.TIC"};
  RecordedMessage m;
  m.path = "NETMAIL\\1 2.MSG";
  m.as_read.identity = {2049, 1311};
  m.as_read.length = 234;
  m.as_read.modified.ticks = -1766230000000000000;
  m.attributes = 0x8191;
  m.header_check = 18'000'000'000'000'000'001u;
  m.row_end = 34;  // the first line of the first file
  // A netmail name may hold a CR LF, which would end its line: here with a
  // line that would end the record after it.
  RecordedMessage forged = m;
  forged.path = "NETMAIL\\9\r\nEND\r\n.MSG";
  forged.row_begin = 34;
  forged.row_end = record.queue_files[0].appended.size();
  record.messages = {m, forged};
  return record;
}

void expect_same(const CommitRecord& a, const CommitRecord& b) {
  ASSERT_EQ(a.queue_files.size(), b.queue_files.size());
  for (std::size_t i = 0; i < a.queue_files.size(); ++i) {
    EXPECT_EQ(a.queue_files[i].path, b.queue_files[i].path);
    EXPECT_EQ(a.queue_files[i].at_start.length, b.queue_files[i].at_start.length);
    EXPECT_EQ(a.queue_files[i].at_start.position, b.queue_files[i].at_start.position);
    EXPECT_EQ(a.queue_files[i].at_start.overwritten, b.queue_files[i].at_start.overwritten);
    EXPECT_EQ(a.queue_files[i].at_start.line_end, b.queue_files[i].at_start.line_end);
    EXPECT_EQ(a.queue_files[i].appended, b.queue_files[i].appended);
  }
  EXPECT_EQ(a.copies, b.copies);
  ASSERT_EQ(a.messages.size(), b.messages.size());
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    EXPECT_EQ(a.messages[i].path, b.messages[i].path);
    EXPECT_EQ(a.messages[i].as_read.identity, b.messages[i].as_read.identity);
    EXPECT_EQ(a.messages[i].as_read.length, b.messages[i].as_read.length);
    EXPECT_EQ(a.messages[i].as_read.modified, b.messages[i].as_read.modified);
    EXPECT_EQ(a.messages[i].attributes, b.messages[i].attributes);
    EXPECT_EQ(a.messages[i].header_check, b.messages[i].header_check);
    EXPECT_EQ(a.messages[i].queue_file, b.messages[i].queue_file);
    EXPECT_EQ(a.messages[i].row_begin, b.messages[i].row_begin);
    EXPECT_EQ(a.messages[i].row_end, b.messages[i].row_end);
  }
  EXPECT_EQ(a.committed, b.committed);
}

// Read back exactly as written; the journal grows by appending: a record
// with its entries is the plan's text followed by one checked line each.
TEST(CommitRecord, ReadsBackWhatItWroteAndTheJournalGrowsByAppending) {
  CommitRecord record = example();
  const std::string plan = record_text(record);
  std::optional<CommitRecord> read = read_record_text(plan);
  ASSERT_TRUE(read) << plan;
  expect_same(record, *read);
  EXPECT_NE(plan.find("\r\nLINE C T C:\\OUT\\CRASH.ZIP CRASH.ZIP K\r\n"), std::string::npos) << "a sysop can read it";
  EXPECT_NE(plan.find(" 33169 18000000000000000001 NETMAIL\\1 2.MSG\r\n"), std::string::npos)
      << "a plain path as it is";
  EXPECT_NE(plan.find("\r\nQUEUE QUEUE\\Q-00206O.005\r\nSTART 65024 77 48 47 1A -\r\nROW 1\r\n"), std::string::npos)
      << "each file's identity and row said";
  EXPECT_EQ(plan.find("\r\nEND\r\n.MSG"), std::string::npos) << "a name's CR LF never in the text";

  record.segments.push_back({0, 1, 2, {65024, 90}, {60, 60, "", "\r\n"}, 1});
  record.cuts.push_back({0, 2, {65024, 90}, 60, std::string("N T \x1A", 5), "\x1A", 2});
  record.committed = 1;
  const std::string text = record_text(record);
  EXPECT_EQ(text, plan + journal_line(1, segment_entry(record.segments[0])) + journal_line(2, cut_entry(record.cuts[0])) +
                      journal_line(3, committed_entry(1)));
  EXPECT_NE(text.find("\r\n#3 COMMITTED 1 *"), std::string::npos) << text;
  read = read_record_text(text);
  ASSERT_TRUE(read) << text;
  expect_same(record, *read);
  ASSERT_EQ(read->segments.size(), 1u);
  EXPECT_EQ(read->segments[0].first, 2u);
  EXPECT_EQ(read->segments[0].identity, (FileIdentity{65024, 90}));
  EXPECT_EQ(read->segments[0].mark.line_end, "\r\n");
  ASSERT_EQ(read->cuts.size(), 1u);
  EXPECT_EQ(read->cuts[0].old, std::string("N T \x1A", 5));
  EXPECT_EQ(read->cuts[0].kept, "\x1A");
  EXPECT_EQ(read->entries, 3u);
  EXPECT_EQ(read->valid_length, text.size());
}

// A last entry a kill or a power cut tore is not there: every part of it,
// or its bytes changed, reads as the journal before it. The same entry
// before another makes no sense.
TEST(CommitRecord, ATornLastEntryIsLeftOutAndOneBeforeTheLastMakesNoSense) {
  CommitRecord record = example();
  const std::string plan = record_text(record);
  const std::string segment = journal_line(1, segment_entry({1, 0, 2, {1, 2}, {0, 0, "", ""}, 1}));
  const std::string committed = journal_line(2, committed_entry(2));
  for (std::size_t torn = 0; torn < committed.size(); ++torn) {
    std::optional<CommitRecord> read = read_record_text(plan + segment + committed.substr(0, torn));
    ASSERT_TRUE(read) << torn;
    EXPECT_FALSE(read->committed) << torn;
    EXPECT_EQ(read->entries, 1u);
    EXPECT_EQ(read->valid_length, plan.size() + segment.size());
  }
  std::string changed = committed;
  changed[4] = '1';  // "COMMITTED 1": its check no longer matches
  std::optional<CommitRecord> read = read_record_text(plan + segment + changed);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->committed);
  EXPECT_FALSE(read_record_text(plan + segment.substr(0, 20) + "\r\n" + committed)) << "a torn entry before the last";
  EXPECT_FALSE(read_record_text(plan + changed + segment)) << "a changed entry before the last";
  EXPECT_FALSE(read_record_text(plan + committed + segment)) << "entry 2 first";
  EXPECT_FALSE(read_record_text(plan + journal_line(1, committed_entry(3)) + "X")) << "more committed than listed";
  EXPECT_FALSE(read_record_text(plan + journal_line(1, committed_entry(1)) + journal_line(2, segment_entry({1, 0, 2, {1, 2}, {0, 0, "", ""}, 2})) + "X"))
      << "a segment after the commit";
  EXPECT_FALSE(read_record_text(plan + journal_line(1, "STATE OPEN") + "X")) << "an entry it does not know";
}

// `text` with `header` as its first line.
std::string changed_header(std::string text, std::string_view header) {
  return text.replace(0, text.find("\r\n"), header);
}

// The plan of `record` without its END line, and that plan with its END.
std::string plan_before_end(const CommitRecord& record) {
  const std::string text = record_text(record);
  return text.substr(0, text.rfind("END *"));
}
std::string ended(const std::string& plan) {
  return plan + "END *" + record_words::check(record_words::crc32(plan)) + "\r\n";
}

// Anything but a whole plan as written makes no sense: no part of it is
// acted on. Each changed plan ends with the check of its bytes, so that
// only what it says is wrong.
TEST(CommitRecord, AnythingElseMakesNoSense) {
  const std::string plan = plan_before_end(example());
  const std::string good = ended(plan);
  ASSERT_EQ(good, record_text(example()));
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string text = plan;
    text.replace(text.find(from), from.size(), to);
    return ended(text);
  };
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no END", plan},
      {"an END without its check", plan + "END\r\n"},
      {"an END whose check does not match", plan + "END *" + record_words::check(record_words::crc32(plan) ^ 1) + "\r\n"},
      {"another header", changed("RECORD 4", "RECORD 2")},
      {"an unknown line", changed("COPY ", "KOPY ")},
      {"a queue file without its START", changed("START 65024 78 0 0 - -\r\n", "")},
      {"a START twice", changed("START 65024 78 0 0 - -\r\n", "START 65024 78 0 0 - -\r\nSTART 65024 78 0 0 - -\r\n")},
      {"a START before any QUEUE", changed("QUEUE QUEUE\\Q-00206O.005\r\n", "")},
      {"a START without its identity", changed("START 65024 77 48", "START 48")},
      {"a length that is no number", changed("START 65024 77 48 47", "START 65024 77 4x 47")},
      {"a position past the length", changed("77 48 47 1A", "77 48 49 1A")},
      {"overwritten bytes of the wrong length", changed("77 48 47 1A", "77 48 46 1A")},
      {"odd hexadecimal", changed("77 48 47 1A", "77 48 47 1")},
      {"a START without its line end", changed("77 48 47 1A -", "77 48 47 1A")},
      {"a line end that is none", changed("79 9 9 - 0D0A", "79 9 9 - 41")},
      {"a line end longer than CR LF", changed("79 9 9 - 0D0A", "79 9 9 - 0D0A0D0A")},
      {"a line end at the start of a file", changed("78 0 0 - -", "78 0 0 - 0D0A")},
      {"a message without its path", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " 18000000000000000001")},
      {"a message without its header check", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " NETMAIL\\1 2.MSG")},
      {"a path of no bytes in hex", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " 18000000000000000001 =-")},
      {"a path in odd hexadecimal", changed(" 18000000000000000001 NETMAIL\\1 2.MSG", " 18000000000000000001 =4E4")},
      {"a message without its row", changed("ROW 2\r\n", "")},
      {"a row twice", changed("ROW 2\r\n", "ROW 1\r\n")},
      {"a row of no message", changed("ROW 2\r\n", "ROW 3\r\n")},
      {"a row before its START", changed("START 65024 77 48 47 1A -\r\nROW 1\r\n", "ROW 1\r\nSTART 65024 77 48 47 1A -\r\n")},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(read_record_text(text)) << name << "\n" << text;
}

// A record an older build left, whose END has no check, reads as it was
// written, its journal too; one of that version is never taken for a plan
// its run stopped writing, whole or not.
TEST(CommitRecord, AVersion3RecordReadsAsWritten) {
  CommitRecord record = example();
  std::string plan = plan_before_end(record);
  plan.replace(0, commit_record_header.size(), commit_record_header_3);
  const std::string text = plan + "END\r\n" + journal_line(1, committed_entry(1));
  record.committed = 1;
  std::optional<CommitRecord> read = read_record_text(text);
  ASSERT_TRUE(read) << text;
  expect_same(record, *read);
  EXPECT_EQ(read->valid_length, text.size());
  EXPECT_FALSE(plan_cut_short(text));
  EXPECT_FALSE(plan_cut_short(plan)) << "no END: it makes no sense";
  EXPECT_FALSE(read_record_text(plan));
}

// What a run that stopped before its plan was down can leave (its name on
// the disk before all of its bytes, or with half of each write, or pages
// that never came, which read as NULs) is a plan cut short, which the next
// run removes; a whole plan, with or without its journal, and anything
// that is no beginning of one are not, and the reader judges them.
TEST(CommitRecord, APlanCutShortIsToldFromAWholeOneAndFromAnythingElse) {
  const std::string good = record_text(example());
  const std::string plan = plan_before_end(example());
  const std::string header = std::string(commit_record_header) + "\r\n";
  std::string torn = good;
  torn.replace(header.size() + 10, 30, std::string(30, '\0'));
  std::string first_page_lost = good;
  first_page_lost.replace(0, 40, std::string(40, '\0'));
  std::string changed = good;
  changed[changed.find("CRASH.ZIP")] = 'K';
  const std::pair<const char*, std::string> cut_short[] = {
      {"nothing of it", ""},
      {"half the header", header.substr(0, 13)},
      {"the header's line end torn off", header.substr(0, header.size() - 1)},
      {"the header alone", header},
      {"half a line", good.substr(0, good.find("START") + 12)},
      {"no END", plan},
      {"half the END line", good.substr(0, plan.size() + 7)},
      {"the END line without its line end", good.substr(0, good.size() - 2)},
      {"an END whose check does not match", plan + "END *" + record_words::check(record_words::crc32(plan) ^ 1) + "\r\n"},
      {"a byte of the plan changed", changed},
      {"NULs where a write's second half did not come", torn},
      {"NULs where the first page did not come", first_page_lost},
      {"NULs alone", std::string(512, '\0')},
      {"the header, then NULs", header + std::string(512, '\0')},
  };
  for (const auto& [name, text] : cut_short) {
    EXPECT_TRUE(plan_cut_short(text)) << name;
    EXPECT_FALSE(read_record_text(text)) << name;
  }
  const std::pair<const char*, std::string> not_cut_short[] = {
      {"a whole plan", good},
      {"a whole plan and its journal, the last entry torn", good + journal_line(1, committed_entry(1)).substr(0, 9)},
      {"another file", "Dear sysop,\r\n"},
      {"another file after a header's beginning", header.substr(0, 9) + "LOG\r\n"},
      {"another version's header", changed_header(good, "ZANDRELL COMMIT RECORD 2")},
  };
  for (const auto& [name, text] : not_cut_short) EXPECT_FALSE(plan_cut_short(text)) << name;
}

}  // namespace
}  // namespace zandrell::testing
