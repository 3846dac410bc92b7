// The commit record a killed run left, as the next run of either program
// finds it on disk: an open record's queue lines are taken back before the
// run reads the netmail directory, and the run then queues them once.

#include <gtest/gtest.h>

#include <string>

#include "queue/commit_record.h"
#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

TEST(CommitRecoveryEndToEnd, AnOpenRecordIsTakenBackAndTheRunQueuesOnce) {
  const std::string mailer_line = "N T C:\\MAILER\\M.ZIP M.ZIP K\r\n";
  const std::string row = "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n";
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("NETMAIL/5.MSG", StoredMessageBuilder{}.with_subject("C:\\OUT\\N5.ZIP").to_node(240, 5).bytes());
  // The stopped run had appended its row after the mailer's entry.
  dir.write("QUEUE/Q-00206O.005", mailer_line + row);
  CommitRecord record;
  record.queue_files.push_back({"QUEUE\\Q-00206O.005", {mailer_line.size(), mailer_line.size(), "", ""}, row});
  dir.write("ZANDRELL.TXN", record_text(record));

  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + row);
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  EXPECT_TRUE(dir.names("NETMAIL").empty());
  const std::string log = without_stamps(dir.read("ZANDRELL.LOG"), "\r\n");
  EXPECT_TRUE(log.starts_with("Recovered the run that stopped before: its queue lines taken back from 1 queue files\r\n"
                              "Reading Netmail Messages\r\n"))
      << log;
}

}  // namespace
}  // namespace zandrell::testing
