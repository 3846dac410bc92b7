// The commit record a killed run leaves, as the next run finds it: a
// record that makes no sense stops every run before anything is touched;
// a queue file the mailer changed meanwhile is left as it is, and said so,
// while the others are cut back; a committed record's messages are
// deleted before the netmail directory is read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "config/read_settings.h"
#include "driver/main_sequence.h"
#include "log/activity_log.h"
#include "commit/commit_record.h"
#include "commit/record_words.h"
#include "commit/recover_commit.h"
#include "intake/stored_message.h"
#include "platform/system_platform.h"
#include "support/reference_tree.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

struct Seen {
  RunResult result = RunResult::work_done;
  std::string screen;
};

// A run on the reference tree in `dir`, stopped dead at the first call
// that starts with `crash_at` (counting the calls of an undisturbed run).
void run_killed_at(const ScratchDirectory& dir, std::string_view crash_at) {
  std::size_t k = 0;
  {
    ScratchDirectory dry;
    lay_out_reference_tree(dry);
    auto real = make_system_platform({}, dry.path().string());
    TestPlatform platform(*real);
    ASSERT_EQ(run_program(platform, {}), RunResult::work_done);
    const std::vector<std::string>& calls = platform.calls();
    k = static_cast<std::size_t>(
            std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(crash_at); }) -
            calls.begin()) + 1;
    ASSERT_LE(k, calls.size()) << crash_at;
  }
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  platform.crash_at_call(k);
  EXPECT_THROW((void)run_program(platform, {}), SimulatedCrash);
  ASSERT_TRUE(dir.exists("ZANDRELL.TXN"));
}

Seen rerun(const ScratchDirectory& dir) {
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  Seen seen;
  seen.result = run_program(platform, {});
  seen.screen = platform.screen();
  return seen;
}

// The record's plan, less its END line; and a plan with its END line.
std::string plan_of(const std::string& record) { return record.substr(0, record.find("\r\nEND *") + 2); }
std::string ended(const std::string& plan) {
  return plan + "END *" + record_words::check(record_words::crc32(plan)) + "\r\n";
}

// Written whole, with the check of what it says: it makes no sense all the
// same.
TEST(CommitRecovery, ARecordThatMakesNoSenseStopsTheRunWithNothingTouched) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir);
  run_killed_at(dir, "flush_to_disk QUEUE\\");
  std::string plan = plan_of(dir.read("ZANDRELL.TXN"));
  plan.replace(plan.find("START "), 5, "STORT");
  const std::string record = ended(plan);
  dir.write("ZANDRELL.TXN", record);
  const auto before = work_files(dir);
  const std::string log = dir.read("ZANDRELL.LOG");

  Seen seen = rerun(dir);
  EXPECT_EQ(seen.result, RunResult::failure);
  const std::string words =
      "Could not read the commit record ZANDRELL.TXN: it makes no sense. See zandrell(1) on ZANDRELL.TXN before the "
      "next run.";
  EXPECT_TRUE(seen.screen.ends_with("\nError 59 at pgm-ctr: 157\n" + words + "\n")) << seen.screen;
  EXPECT_EQ(work_files(dir), before);
  EXPECT_EQ(dir.read("ZANDRELL.TXN"), record);
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), log + "12-20-26 12:00:00 ERROR.  Error 59 at pgm-ctr: 157. " + words + "\r\n")
      << "the failure's line alone: the record was not acted on";
}

// The record names the system's files and messages: the run makes it for
// its own user alone, whatever the file-creation mask would let others do,
// and the next run takes it for its own.
TEST(CommitRecovery, TheRecordIsTheRunsUsersAloneWhateverTheMask) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir);
  const mode_t mask = ::umask(0);
  run_killed_at(dir, "flush_to_disk QUEUE\\");
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(dir.at("ZANDRELL.TXN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  Seen seen = rerun(dir);
  EXPECT_EQ(seen.result, RunResult::work_done) << seen.screen;
  EXPECT_NE(seen.screen.find(" Recovered the run that stopped before: "), std::string::npos) << seen.screen;
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  EXPECT_EQ(not_reference_result(dir), "");
}

TEST(CommitRecovery, AQueueFileChangedSinceIsLeftAsItIsAndTheOthersAreCutBack) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir);
  run_killed_at(dir, "flush_to_disk QUEUE\\");
  // The mailer sent what the hold file held and wrote it anew meanwhile.
  const std::string mailer_line = "H T C:\\OUT\\OTHER.ZIP OTHER.ZIP K\r\n";
  dir.write("QUEUE/Q-00206O.007", mailer_line);

  Seen seen = rerun(dir);
  EXPECT_EQ(seen.result, RunResult::work_done) << seen.screen;
  EXPECT_NE(seen.screen.find(" Queue file QUEUE\\Q-00206O.007 left as it is: it changed after the run stopped\n"),
            std::string::npos)
      << seen.screen;
  EXPECT_NE(seen.screen.find(" Recovered the run that stopped before: its queue lines taken back from 3 queue files\n"),
            std::string::npos)
      << seen.screen;
  EXPECT_LT(seen.screen.find("Recovered"), seen.screen.find("Reading Netmail Messages"));
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), mailer_line + "H T C:\\OUT\\HOLD.ZIP HOLD.ZIP K\r\n");
  EXPECT_EQ(doubled_entries(dir), 0);
  EXPECT_EQ(lost_attaches(dir, false), "");
}

TEST(CommitRecovery, ACommittedRecordsMessagesAreDeletedBeforeTheNetmailIsRead) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir);
  run_killed_at(dir, "remove_file_as_read NETMAIL\\");
  EXPECT_EQ(committed_messages(dir), (std::set<std::string>{"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG"}));

  Seen seen = rerun(dir);
  EXPECT_EQ(seen.result, RunResult::work_done) << seen.screen << "the finished commit's lines are the run's work";
  EXPECT_NE(seen.screen.find(" Recovered the run that stopped before: its commit of 5 messages finished\n"),
            std::string::npos)
      << seen.screen;
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  EXPECT_EQ(not_reference_result(dir), "");
}

// A long commit finished shows how far it is on the screen, a stamped line
// after each step of messages but the last; the log keeps one line.
TEST(CommitRecovery, AFinishingCommitShowsItsProgressOnTheScreenOnly) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir);
  run_killed_at(dir, "remove_file_as_read NETMAIL\\");
  const std::string log_before = dir.read("ZANDRELL.LOG");
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  {
    ActivityLog log(platform, "12-31-26 ");
    EXPECT_EQ(recover_commit(platform, read_settings(platform), log, 2), Recovery::commit_finished);
  }
  EXPECT_EQ(without_stamps(platform.screen()),
            "Finishing the commit of the run that stopped: 2 of 5 messages\n"
            "Finishing the commit of the run that stopped: 4 of 5 messages\n"
            "Recovered the run that stopped before: its commit of 5 messages finished\n");
  EXPECT_EQ(without_stamps(dir.read("ZANDRELL.LOG").substr(log_before.size()), "\r\n"),
            "Recovered the run that stopped before: its commit of 5 messages finished\r\n");
  EXPECT_EQ(committed_messages(dir), std::set<std::string>{});
  EXPECT_EQ(messages_present(dir), std::set<std::string>{"6.MSG"});
}

// Finishing a committed record still deletes only the files that were
// read: a letter an editor saved over one of them since stays, and the
// others go. It gets no line: to a recovering run a changed file is also
// one its first run marked sent, or a new message of the same name.
TEST(CommitRecovery, ALetterSavedOverACommittedMessageStays) {
  ScratchDirectory dir;
  lay_out_reference_tree(dir);
  run_killed_at(dir, "remove_file_as_read NETMAIL\\");
  const std::string letter = StoredMessageBuilder{}.with_text("Hello there\r").bytes();
  dir.write("NETMAIL/3.NEW", letter);
  std::filesystem::rename(dir.at("NETMAIL/3.NEW"), dir.at("NETMAIL/3.MSG"));

  Seen seen = rerun(dir);
  EXPECT_NE(seen.screen.find(" Recovered the run that stopped before: its commit of 5 messages finished\n"),
            std::string::npos)
      << seen.screen;
  for (const char* gone : {"1.MSG", "2.MSG", "4.MSG", "5.MSG"})
    EXPECT_FALSE(dir.exists(std::string("NETMAIL/") + gone)) << gone;
  EXPECT_EQ(dir.read("NETMAIL/3.MSG"), letter);
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
}

// A Sent mark changes a message's time of last write, and a power cut may
// leave that time on the disk without the mark's bytes. The first run's
// deletes were refused and it stopped at its first mark, with the times
// moved on as that mark would move them: the recovery knows each message
// by what a mark leaves as it was, marks it, and no message is queued
// again, whether the rerun's delete is refused again or finds the message
// changed.
TEST(CommitRecovery, AMessageWhoseMarkLeftOnlyItsNewTimeIsMarkedAndNotQueuedAgain) {
  for (bool refused_again : {true, false}) {
    SCOPED_TRACE(refused_again ? "the delete refused again" : "the delete finds it changed");
    ScratchDirectory dir;
    lay_out_reference_tree(dir);
    std::size_t k = 0;
    {
      ScratchDirectory dry;
      lay_out_reference_tree(dry);
      auto real = make_system_platform({}, dry.path().string());
      TestPlatform platform(*real);
      platform.refuse_every_delete();
      (void)run_program(platform, {});
      const std::vector<std::string>& calls = platform.calls();
      k = static_cast<std::size_t>(std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
                                     return c.starts_with("try_open_for_update NETMAIL\\");
                                   }) - calls.begin()) + 1;
      ASSERT_LE(k, calls.size());
    }
    {
      auto real = make_system_platform({}, dir.path().string());
      TestPlatform platform(*real);
      platform.refuse_every_delete();
      platform.crash_at_call(k);
      EXPECT_THROW((void)run_program(platform, {}), SimulatedCrash);
    }
    const std::set<std::string> committed = committed_messages(dir);
    ASSERT_FALSE(committed.empty());
    for (const std::string& name : committed) {
      const std::filesystem::path path = dir.at("NETMAIL/" + name);
      std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    }

    auto real = make_system_platform({}, dir.path().string());
    TestPlatform platform(*real);
    if (refused_again) platform.refuse_every_delete();
    (void)run_program(platform, {});
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN")) << platform.screen();
    EXPECT_EQ(doubled_entries(dir), 0) << platform.screen();
    EXPECT_EQ(lost_attaches(dir, false), "");
    for (const std::string& name : committed) {
      if (!dir.exists("NETMAIL/" + name)) continue;
      EXPECT_TRUE(attribute_bit(parse_stored_message(dir.read("NETMAIL/" + name)).attributes, attribute::sent)) << name;
      EXPECT_NE(platform.screen().find("ERROR.  CANNOT DELETE NETMAIL\\" + name + ", marked sent\n"), std::string::npos)
          << platform.screen();
    }
  }
}


// A run stopped between making its record and the return of the plan's
// flush (a power cut that took part of the plan, or all of it) leaves a
// plan that is not whole, and it wrote no queue byte: the next run removes
// the record, says so, and queues every attach once. A version 3 record an
// older build left whole is taken back as ever; one whose plan cannot be
// read stops the run, the record kept; one with nothing of the plan cut
// short about it makes no sense.
TEST(CommitRecovery, APlanCutShortIsRemovedAndTheRunQueuesEveryAttachOnce) {
  enum class Then { removed, taken_back, failure_57, failure_59 };
  struct Case {
    const char* name;
    std::function<std::string(const std::string& whole)> left;
    Then then;
    bool read_fails = false;
  };
  const std::string header = std::string(commit_record_header) + "\r\n";
  const Case cases[] = {
      {"nothing of the plan", [](const std::string&) { return std::string(); }, Then::removed},
      {"half the header", [&](const std::string&) { return header.substr(0, 12); }, Then::removed},
      {"no END", [](const std::string& whole) { return plan_of(whole); }, Then::removed},
      {"half a line",
       [](const std::string& whole) { return whole.substr(0, whole.find("\r\nMESSAGE ") + 20); }, Then::removed},
      {"an END with a bad check",
       [](const std::string& whole) {
         std::string plan = plan_of(whole);
         return plan + "END *" + record_words::check(record_words::crc32(plan) + 1) + "\r\n";
       },
       Then::removed},
      {"the second half of its write never came",
       [](const std::string& whole) {
         return whole.substr(0, whole.size() / 2) + std::string(whole.size() - whole.size() / 2, '\0');
       },
       Then::removed},
      {"its first page never came",
       [](const std::string& whole) { return std::string(64, '\0') + whole.substr(64); }, Then::removed},
      {"cut short, and its read fails", [](const std::string& whole) { return plan_of(whole); }, Then::failure_57,
       true},
      {"version 3, whole",
       [](const std::string& whole) {
         std::string plan = plan_of(whole);
         plan.replace(0, commit_record_header.size(), commit_record_header_3);
         return plan + "END\r\n";
       },
       Then::taken_back},
      {"version 3, no END",
       [](const std::string& whole) {
         std::string plan = plan_of(whole);
         return plan.replace(0, commit_record_header.size(), commit_record_header_3);
       },
       Then::failure_59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out_reference_tree(dir);
    // Stopped at its first queue byte: the plan whole, nothing queued.
    run_killed_at(dir, "write_at QUEUE\\");
    const std::string record = c.left(dir.read("ZANDRELL.TXN"));
    dir.write("ZANDRELL.TXN", record);
    const std::string log = dir.read("ZANDRELL.LOG");

    auto real = make_system_platform({}, dir.path().string());
    TestPlatform platform(*real);
    if (c.read_fails) platform.before_call("read_at ZANDRELL.TXN", 1, [&platform] { platform.fail_call(1, failure::device_io); });
    const RunResult result = run_program(platform, {});
    const std::string screen = platform.screen();
    const std::string said = dir.read("ZANDRELL.LOG").substr(log.size());
    if (c.then == Then::failure_57 || c.then == Then::failure_59) {
      EXPECT_EQ(result, RunResult::failure) << screen;
      EXPECT_NE(screen.find(c.then == Then::failure_57 ? "\nError 57 at pgm-ctr: 157\n" : "\nError 59 at pgm-ctr: 157\n"),
                std::string::npos)
          << screen;
      EXPECT_EQ(dir.read("ZANDRELL.TXN"), record) << "could not look is never not there";
      EXPECT_EQ(messages_present(dir).size(), reference_messages().size());
      continue;
    }
    EXPECT_EQ(result, RunResult::work_done) << screen;
    const std::string words = c.then == Then::removed
                                  ? "Recovered the run that stopped before: it stopped while writing its commit "
                                    "record, before its first queue line; the record removed\r\n"
                                  : "Recovered the run that stopped before: its queue lines taken back from ";
    EXPECT_TRUE(without_stamps(said, "\r\n").starts_with(words)) << said;
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
    EXPECT_EQ(not_reference_result(dir), "") << screen;
    if (c.then == Then::removed) {
      // Removed as a taken-back record is: its directory flushed.
      const std::vector<std::string>& calls = platform.calls();
      auto removed = std::find(calls.begin(), calls.end(), "remove_file ZANDRELL.TXN");
      ASSERT_NE(removed, calls.end());
      EXPECT_EQ(std::find(removed, calls.end(), "flush_directory "), removed + 1);
    }
  }
}

}  // namespace
}  // namespace zandrell::testing
