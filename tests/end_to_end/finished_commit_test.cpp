// A run that finds the commit record of a run that stopped, as the real
// program meets it: killed by strace at one of its deletes, then run again.
// The lines of a commit it finishes are its work (exit 0) even when it
// takes nothing new; lines it only takes back are not. And the deletes it
// finishes read the netmail directory a few times, not once for each
// message the killed run had deleted already.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commit/commit_record.h"
#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

const std::string one_thread = "ZANDRELL_BATCH_THREADS=1";
constexpr int taken = 40;

std::string why_no_strace() {
  if (program_system() == ProgramSystem::windows) return "strace traces POSIX programs";
  if (find_strace().empty()) return "strace is not installed";
  return "";
}

std::string message_name(int i) { return "NETMAIL/" + std::to_string(i) + ".MSG"; }

// `taken` messages, each an attach to a node of its own.
void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  for (int i = 1; i <= taken; ++i)
    dir.write(message_name(i), StoredMessageBuilder{}
                                   .with_subject("C:\\F\\N" + std::to_string(i) + ".ZIP")
                                   .to_node(240, static_cast<std::uint16_t>(100 + i))
                                   .bytes());
}

// The program under strace, its batches on the calling thread so that
// strace counts every call on one thread.
ProgramRun run_traced(const ScratchDirectory& dir, std::vector<std::string> options) {
  std::vector<std::string> arguments = {"-f", "-qq", "-E", no_leak_check, "-E", one_thread};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(zandrell_program());
  return run_program(find_strace(), dir.path(), arguments);
}

// The run on the laid-out tree killed at its `n`-th unlinkat, the call
// that removes a message under its private name: its commit's deletes
// stopped after n - 1 messages, the record committed.
void run_killed_at_delete(const ScratchDirectory& dir, int n) {
  lay_out(dir);
  run_traced(dir, {"-e", "trace=unlinkat", "-e", "inject=unlinkat:signal=SIGKILL:when=" + std::to_string(n)});
  ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
  ASSERT_NE(dir.read("ZANDRELL.TXN").find(" COMMITTED " + std::to_string(taken) + " *"), std::string::npos);
  ASSERT_EQ(dir.names("NETMAIL").size(), static_cast<std::size_t>(taken - n + 1));
}

// The record of a run killed before its commit, by hand: its row after
// the mailer's line in one queue file, no message of its left.
void lay_out_open_record(const ScratchDirectory& dir) {
  const std::string mailer_line = "N T C:\\MAILER\\M.ZIP M.ZIP K\r\n";
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("NETMAIL");
  dir.write("QUEUE/Q-00206O.005", mailer_line + "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n");
  CommitRecord record;
  record.queue_files.push_back(
      {"QUEUE\\Q-00206O.005", {mailer_line.size(), mailer_line.size(), "", ""}, "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n", {}});
  dir.write("ZANDRELL.TXN", record_text(record));
}

std::size_t queue_lines(const ScratchDirectory& dir) {
  std::size_t lines = 0;
  for (const std::string& name : dir.names("QUEUE")) {
    const std::string text = dir.read("QUEUE/" + name);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  }
  return lines;
}

enum class Left { committed, open };
enum class Waiting { nothing, letter, attach };

struct Case {
  const char* name;
  Left left;
  Waiting waiting;  // what the netmail directory holds beside the record's messages
  int exit_code;
  std::string log_lines;  // lines the rerun's log holds one after another, stamps cut off
};

const std::string finished = "Recovered the run that stopped before: its commit of 40 messages finished\r\n";
const std::string taken_back = "Recovered the run that stopped before: its queue lines taken back from 1 queue files\r\n";

class FinishedCommit : public ::testing::TestWithParam<Case> {};

TEST_P(FinishedCommit, IsWorkDoneAndATakeBackIsNot) {
  const Case& c = GetParam();
  if (c.left == Left::committed)
    if (std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  if (c.left == Left::committed) {
    run_killed_at_delete(dir, taken / 2);
    if (HasFatalFailure()) return;
  } else {
    lay_out_open_record(dir);
  }
  const std::size_t lines_before = queue_lines(dir);
  if (c.waiting == Waiting::letter)
    dir.write("NETMAIL/900.MSG", StoredMessageBuilder{}.with_attributes(0x0100).with_text("Hello\r").bytes());
  if (c.waiting == Waiting::attach)
    dir.write("NETMAIL/900.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\NEW.ZIP").to_node(240, 99).bytes());
  const std::string log_before = dir.exists("ZANDRELL.LOG") ? dir.read("ZANDRELL.LOG") : "";

  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, c.exit_code) << run.screen;
  const std::string log = without_stamps(dir.read("ZANDRELL.LOG").substr(log_before.size()), "\r\n");
  EXPECT_NE(log.find(c.log_lines), std::string::npos) << log;
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  if (c.left == Left::committed) {
    EXPECT_EQ(queue_lines(dir), lines_before + (c.waiting == Waiting::attach ? 1 : 0)) << "every row once";
    EXPECT_EQ(dir.names("NETMAIL"), c.waiting == Waiting::letter ? std::vector<std::string>{"900.MSG"}
                                                                 : std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishedCommit,
    ::testing::Values(
        Case{"CommittedNothingWaiting", Left::committed, Waiting::nothing, 0,
             finished + "No Messages in Netmail\r\n"},
        Case{"CommittedALetterWaiting", Left::committed, Waiting::letter, 0,
             finished + "Reading Netmail Messages\r\nNo Messages to Process\r\n"},
        Case{"CommittedAnAttachWaiting", Left::committed, Waiting::attach, 0,
             finished + "Reading Netmail Messages\r\nWriting Queue Entries.\r\n"},
        Case{"OpenNothingWaiting", Left::open, Waiting::nothing, 2, taken_back + "No Messages in Netmail\r\n"},
        Case{"OpenALetterWaiting", Left::open, Waiting::letter, 1,
             taken_back + "Reading Netmail Messages\r\nNo Messages to Process\r\n"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The directory opens of the rerun in the netmail directory, from its trace.
int netmail_directory_opens(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  int opens = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("NETMAIL") != std::string::npos && line.find("O_DIRECTORY") != std::string::npos) ++opens;
  return opens;
}

TEST(FinishedCommitDeletes, ReadTheNetmailDirectoryAFewTimesNotOnceAMessage) {
  if (std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  run_killed_at_delete(dir, taken / 2 + 1);  // half the messages gone
  if (HasFatalFailure()) return;
  const std::filesystem::path trace = dir.path() / "trace.txt";

  ProgramRun run = run_traced(dir, {"-e", "trace=openat,open", "-o", trace.string()});
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(dir.names("NETMAIL").empty());
  // The run lock of the directory, the listing for the deletes, their
  // flush, the run's own listing.
  EXPECT_LE(netmail_directory_opens(trace), 4);
}

}  // namespace
}  // namespace zandrell::testing
