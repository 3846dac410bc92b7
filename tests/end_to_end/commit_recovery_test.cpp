// The commit record a killed run left, as the next run of either program
// finds it on disk: an open record's queue lines are taken back before the
// run reads the netmail directory, and the run then queues them once. A
// record is acted on only where it names the run's own files, and only as
// a regular file of its own; a committed one deletes a message only where
// its lines stand, and finds it under its private name first.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "intake/stored_message.h"
#include "platform/posix_remove_as_read.h"
#include "platform/system_platform.h"
#include "commit/commit_record.h"
#include "support/another_user.h"
#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

const std::string mailer_line = "N T C:\\MAILER\\M.ZIP M.ZIP K\r\n";
const std::string n5_row = "N T C:\\OUT\\N5.ZIP N5.ZIP K\r\n";

// NETMAIL\5.MSG, an attach for 240/5, and the queue file it goes to
// holding the mailer's line.
void lay_out(const ScratchDirectory& dir) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("NETMAIL/5.MSG", StoredMessageBuilder{}.with_subject("C:\\OUT\\N5.ZIP").to_node(240, 5).bytes());
  dir.write("QUEUE/Q-00206O.005", mailer_line);
}

// The identity of the file at `path` as the POSIX program sees it.
FileIdentity identity_of(const ScratchDirectory& dir, const std::string& path) {
  auto platform = make_system_platform({}, dir.path().string());
  return platform->identity_at(path, Place::read_commit_record).value_or(FileIdentity{});
}

// The message at `path` in `dir` as a run reads it.
RecordedMessage as_read(const ScratchDirectory& dir, const std::string& path) {
  auto platform = make_system_platform({}, dir.path().string());
  std::unique_ptr<File> file = platform->open_for_reading(path, Place::read_message);
  RecordedMessage m;
  m.path = path;
  m.as_read = file->facts(Place::read_message);
  std::string bytes = file->read_at(0, static_cast<std::size_t>(m.as_read.length), Place::read_message);
  if (bytes.size() < text_offset) return m;  // another file
  m.attributes = parse_stored_message(bytes).attributes;
  m.header_check = header_check(bytes);
  return m;
}

// The record of a run that appended `row` for the message at
// `message_path` to QUEUE\Q-00206O.005 after the mailer's line: committed,
// it is to delete the message.
CommitRecord record_of(const ScratchDirectory& dir, const std::string& message_path, bool committed) {
  CommitRecord record;
  record.queue_files.push_back({"QUEUE\\Q-00206O.005", {mailer_line.size(), mailer_line.size(), "", ""}, n5_row,
                                identity_of(dir, "QUEUE\\Q-00206O.005")});
  RecordedMessage m = as_read(dir, message_path);
  m.row_end = n5_row.size();
  record.messages.push_back(m);
  if (committed) record.committed = 1;
  return record;
}

std::string log_of(const ScratchDirectory& dir) { return without_stamps(dir.read("ZANDRELL.LOG"), "\r\n"); }

// The program, ended after 20 seconds if it has not ended by then (exit
// code 124): a run that waits on a FIFO for good is a failure, not a hang.
ProgramRun run_at_most_20_seconds(const ScratchDirectory& dir) {
  return run_program("timeout", dir.path(), {"20", zandrell_program()});
}

TEST(CommitRecoveryEndToEnd, AnOpenRecordIsTakenBackAndTheRunQueuesOnce) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "the record's identity of the file is the POSIX one";
  const std::string row = n5_row;
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("NETMAIL/5.MSG", StoredMessageBuilder{}.with_subject("C:\\OUT\\N5.ZIP").to_node(240, 5).bytes());
  // The stopped run had appended its row after the mailer's entry.
  dir.write("QUEUE/Q-00206O.005", mailer_line + row);
  CommitRecord record;
  record.queue_files.push_back({"QUEUE\\Q-00206O.005", {mailer_line.size(), mailer_line.size(), "", ""}, row,
                                identity_of(dir, "QUEUE\\Q-00206O.005")});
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

// A record planted in a current directory another user may write names a
// file of the system to delete or to cut: it makes no sense, and nothing
// is touched. The same record naming the run's own files is acted on.
TEST(CommitRecoveryEndToEnd, ARecordNamingAFileOutsideTheRunsDirectoriesMakesNoSense) {
  const std::string secret = "root:x:0:0\r\nkept line\r\n";
  struct Case {
    const char* name;
    std::function<CommitRecord(const ScratchDirectory&)> record;
    bool acted_on;
  };
  const Case cases[] = {
      {"a message in the netmail directory", [](const ScratchDirectory& dir) { return record_of(dir, "NETMAIL\\5.MSG", true); },
       true},
      {"a message beside the log",
       [](const ScratchDirectory& dir) {
         CommitRecord record = record_of(dir, "NETMAIL\\5.MSG", true);
         record.messages[0] = as_read(dir, "SECRET.DAT");
         record.messages[0].row_end = n5_row.size();
         return record;
       },
       false},
      {"a queue file beside the log",
       [&](const ScratchDirectory&) {
         CommitRecord record;
         record.queue_files.push_back({"SECRET.DAT", {10, 10, "", ""}, secret.substr(10), {}});
         return record;
       },
       false},
      {"a TIC copy out of its directory",
       [](const ScratchDirectory&) {
         CommitRecord record;
         record.copies.push_back("TICOUT\\..\\SECRET.DAT");
         return record;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    dir.write("QUEUE/Q-00206O.005", mailer_line + n5_row);
    dir.write("SECRET.DAT", secret);
    dir.write("SECRET.DAT.ZR$", secret);
    const std::string record = record_text(c.record(dir));
    dir.write("ZANDRELL.TXN", record);

    ProgramRun run = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(dir.read("SECRET.DAT"), secret);
    EXPECT_EQ(dir.read("SECRET.DAT.ZR$"), secret);
    if (c.acted_on) {
      EXPECT_FALSE(dir.exists("ZANDRELL.TXN")) << run.screen;
      // The identity the test reads is the POSIX one.
      if (program_system() == ProgramSystem::posix) {
        EXPECT_FALSE(dir.exists("NETMAIL/5.MSG")) << run.screen;
      }
    } else {
      EXPECT_EQ(run.exit_code, 3) << run.screen;
      EXPECT_TRUE(run.screen.ends_with("\nError 59 at pgm-ctr: 157\nCould not read the commit record ZANDRELL.TXN: it "
                                       "names a file outside the netmail, queue and TIC target directories. See "
                                       "zandrell(1) on ZANDRELL.TXN before the next run.\n"))
          << run.screen;
      EXPECT_EQ(dir.read("ZANDRELL.TXN"), record);
      EXPECT_TRUE(dir.exists("NETMAIL/5.MSG"));
      EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + n5_row);
    }
  }
}

// A current directory another user may write lets that user plant a record
// that names the run's own files rightly: a letter in the netmail directory
// and an old line of its queue file. A record the run's user did not write,
// or that others could have written, is never acted on: the run stops with
// failure 55 before it reads the netmail, the letter, the queue file and
// the record as they were.
TEST(CommitRecoveryEndToEnd, ARecordAnotherUserMayHaveWrittenIsNeverActedOn) {
  const bool windows = program_system() == ProgramSystem::windows;
  struct Case {
    const char* name;
    bool nobodys;  // written by another user
    mode_t bits;
    const char* reason;
  };
  const Case cases[] = {
      {"its group may write it", false, 0660, "users other than its owner may write it"},
      {"others may write it", false, 0602, "users other than its owner may write it"},
      {"another user wrote it", true, 0644, "it belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows keeps owners, not the bits of group and others.
    if (windows && !c.nobodys) continue;
    if (c.nobodys && ::geteuid() != 0) GTEST_SKIP() << "only root may give the record to another user";
    ScratchDirectory dir;
    lay_out(dir);
    dir.write("QUEUE/Q-00206O.005", mailer_line + n5_row);
    const std::string record = record_text(record_of(dir, "NETMAIL\\5.MSG", true));
    dir.write("ZANDRELL.TXN", record);
    ASSERT_EQ(::chmod(dir.at("ZANDRELL.TXN").c_str(), c.bits), 0);
    if (c.nobodys) {
      ASSERT_EQ(::chown(dir.at("ZANDRELL.TXN").c_str(), nobody, nobody), 0);
    }
    const std::string letter = dir.read("NETMAIL/5.MSG");

    ProgramRun run = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(run.exit_code, 3) << run.screen;
    const std::string words = std::string("Could not read the commit record ZANDRELL.TXN: ") + c.reason +
                              ". Look at it, and remove it if the user that runs zandrell did not write it.";
    EXPECT_TRUE(run.screen.ends_with("\nError 55 at pgm-ctr: 157\n" + words + "\n")) << run.screen;
    EXPECT_TRUE(log_of(dir).ends_with("ERROR.  Error 55 at pgm-ctr: 157. " + words + "\r\n")) << log_of(dir);
    EXPECT_EQ(dir.read("NETMAIL/5.MSG"), letter);
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + n5_row);
    EXPECT_EQ(dir.read("ZANDRELL.TXN"), record);
    struct stat st {};
    ASSERT_EQ(::stat(dir.at("ZANDRELL.TXN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.bits);
    EXPECT_EQ(st.st_uid, c.nobodys ? nobody : ::geteuid());
  }
}

// A link planted at the record's names never leads the run to another
// file, and a FIFO there never holds it: a killed run's draft (whatever it
// is) is removed and made anew, and a record that is no regular file of
// its own ends the run at once with failure 54, nothing touched.
TEST(CommitRecoveryEndToEnd, ALinkOrAFifoAtTheRecordsNamesIsNeitherFollowedNorWaitedFor) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "links and FIFOs of POSIX systems";
  const std::string target = "the sysop's own file\r\n";
  struct Case {
    const char* name;
    std::function<void(const ScratchDirectory&)> plant;
    bool run_goes_on;
  };
  const Case cases[] = {
      {"a link as the draft", [](const ScratchDirectory& dir) { fs::create_symlink("TARGET.TXT", dir.at("ZANDRELL.TX$")); },
       true},
      {"a FIFO as the draft", [](const ScratchDirectory& dir) { ASSERT_EQ(::mkfifo(dir.at("ZANDRELL.TX$").c_str(), 0666), 0); },
       true},
      {"a link as the record", [](const ScratchDirectory& dir) { fs::create_symlink("TARGET.TXT", dir.at("ZANDRELL.TXN")); },
       false},
      {"a FIFO as the record", [](const ScratchDirectory& dir) { ASSERT_EQ(::mkfifo(dir.at("ZANDRELL.TXN").c_str(), 0666), 0); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    lay_out(dir);
    dir.write("TARGET.TXT", target);
    c.plant(dir);

    ProgramRun run = run_at_most_20_seconds(dir);
    EXPECT_EQ(dir.read("TARGET.TXT"), target);
    if (c.run_goes_on) {
      EXPECT_EQ(run.exit_code, 0) << run.screen;
      EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + n5_row);
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.at("ZANDRELL.TX$"))));
      EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
    } else {
      EXPECT_EQ(run.exit_code, 3) << run.screen;
      EXPECT_NE(run.screen.find("\nError 54 at pgm-ctr: 157\nCould not read the commit record ZANDRELL.TXN: "),
                std::string::npos)
          << run.screen;
      EXPECT_TRUE(dir.exists("NETMAIL/5.MSG"));
      EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line);
    }
  }
}

// A sysop restores the netmail and queue directories from a backup with
// `cp -a` while a killed run's committed record remains: the message is
// the same file as recorded (inode, length and time kept), but its queue
// file no longer holds its line. It stays, said so, and the run queues it
// again; a message whose line stands is deleted as recorded, and one the
// killed run deleted already needs no word.
TEST(CommitRecoveryEndToEnd, AfterARestoreAMessageWhoseLinesAreGoneStaysAndIsQueuedAgain) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "cp -a of POSIX systems";
  ScratchDirectory dir;
  lay_out(dir);
  const std::string n6_row = "N T C:\\OUT\\N6.ZIP N6.ZIP K\r\n";
  dir.write("NETMAIL/6.MSG", StoredMessageBuilder{}.with_subject("C:\\OUT\\N6.ZIP").to_node(240, 6).bytes());
  dir.write("QUEUE/Q-00206O.006", n6_row);
  ScratchDirectory backup;
  backup.make_directory("QUEUE");
  backup.write("QUEUE/Q-00206O.005", mailer_line);  // before the run
  const std::string n7_row = "N T C:\\OUT\\N7.ZIP N7.ZIP K\r\n";
  dir.write("NETMAIL/7.MSG", StoredMessageBuilder{}.with_subject("C:\\OUT\\N7.ZIP").to_node(240, 5).bytes());
  // The run appended the rows, committed, and was killed after the delete
  // of 7.MSG.
  dir.write("QUEUE/Q-00206O.005", mailer_line + n5_row + n7_row);
  CommitRecord record = record_of(dir, "NETMAIL\\5.MSG", true);
  record.queue_files[0].appended += n7_row;
  RecordedMessage m7 = as_read(dir, "NETMAIL\\7.MSG");
  m7.row_begin = n5_row.size();
  m7.row_end = n5_row.size() + n7_row.size();
  RecordedMessage m6 = as_read(dir, "NETMAIL\\6.MSG");
  m6.queue_file = 1;
  m6.row_end = n6_row.size();
  record.queue_files.push_back({"QUEUE\\Q-00206O.006", {0, 0, "", ""}, n6_row, {}});
  record.messages.push_back(m6);
  record.messages.push_back(m7);
  record.committed = 3;
  dir.write("ZANDRELL.TXN", record_text(record));
  fs::remove(dir.at("NETMAIL/7.MSG"));
  const std::string copy = "cp -a '" + (backup.path() / "QUEUE").string() + "' '" + dir.path().string() + "/'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  ASSERT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line);

  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + n5_row);
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.006"), n6_row);
  EXPECT_TRUE(dir.names("NETMAIL").empty());
  EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
  const std::string log = log_of(dir);
  EXPECT_TRUE(log.starts_with("NETMAIL\\5.MSG left: its queue lines are no longer in QUEUE\\Q-00206O.005\r\n"
                              "Recovered the run that stopped before: its commit of 3 messages finished, 1 of them "
                              "left: their queue lines are gone\r\n"
                              "Reading Netmail Messages\r\n"))
      << log;
}

// A run killed between the rename of its message to the private name and
// the delete leaves it there; the tosser then saves a new letter under the
// old name (it reuses the highest free number). The recovery deletes the
// message under its private name, and the letter is new mail, queued once.
// Where the delete is refused there, the message is marked sent there,
// and no later run queues it again.
TEST(CommitRecoveryEndToEnd, AMessageLeftUnderItsPrivateNameIsFoundThereFirst) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "private names are the POSIX delete's";
  const std::string new_row = "N T C:\\OUT\\NEW.ZIP NEW.ZIP K\r\n";
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the delete refused there" : "deleted there");
    if (refused && find_strace().empty()) GTEST_SKIP() << "strace is not installed";
    ScratchDirectory dir;
    lay_out(dir);
    dir.write("QUEUE/Q-00206O.005", mailer_line + n5_row);
    CommitRecord record = record_of(dir, "NETMAIL\\5.MSG", true);
    dir.write("ZANDRELL.TXN", record_text(record));
    std::string hidden = posix::private_name("NETMAIL/5.MSG", record.messages[0].as_read.identity, 0);
    fs::rename(dir.at("NETMAIL/5.MSG"), dir.at(hidden));
    const std::string letter = StoredMessageBuilder{}.with_subject("C:\\OUT\\NEW.ZIP").to_node(240, 5).bytes();
    dir.write("NETMAIL/5.MSG", letter);

    ProgramRun run;
    if (refused) {
      // The first unlink of the run is the delete under the private name
      // (unlinkat where the system has no unlink call); the new letter's
      // is an unlinkat in the netmail directory.
#ifdef SYS_unlink
      const std::string first_unlink = "inject=unlink:error=EPERM:when=1";
#else
      const std::string first_unlink = "inject=unlinkat:error=EPERM:when=1";
#endif
      run = run_program(find_strace(), dir.path(),
                        {"-f", "-qq", "-o", "/dev/null", "-E", no_leak_check, "-E", "ZANDRELL_BATCH_THREADS=1", "-e",
                         first_unlink, zandrell_program()});
    } else {
      run = run_program(zandrell_program(), dir.path());
    }
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + n5_row + new_row) << run.screen;
    EXPECT_FALSE(dir.exists("NETMAIL/5.MSG")) << "the letter was queued and deleted as new mail";
    EXPECT_FALSE(dir.exists("ZANDRELL.TXN"));
    if (!refused) {
      EXPECT_TRUE(dir.names("NETMAIL").empty());
      continue;
    }
    ASSERT_TRUE(dir.exists(hidden));
    EXPECT_TRUE(attribute_bit(parse_stored_message(dir.read(hidden)).attributes, attribute::sent));
    std::string upper_hidden = "NETMAIL\\" + fs::path(hidden).filename().string();
    EXPECT_NE(log_of(dir).find("ERROR.  CANNOT DELETE " + upper_hidden + ", marked sent\r\n"), std::string::npos)
        << log_of(dir);
    run = run_program(zandrell_program(), dir.path());
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), mailer_line + n5_row + new_row) << run.screen;
  }
}

}  // namespace
}  // namespace zandrell::testing
