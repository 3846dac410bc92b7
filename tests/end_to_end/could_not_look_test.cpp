// A question to the file system that could not be answered is never taken
// for "not there": the real program under strace, one of its looks failed
// (a stat or a directory read with an I/O error or too many files open).
// The configuration's search ends with the fatal error report; a delete's
// check makes the delete a refused one, its message marked sent and named
// on its ERROR line: never exit 0 with a message left silently. And a
// letter an editor saves over a message while the run deletes it stays.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

const std::string one_thread = "ZANDRELL_BATCH_THREADS=1";

// Why strace cannot fault the program here; "" when it can.
std::string why_no_strace() {
  if (program_system() == ProgramSystem::windows) return "strace traces POSIX programs";
  if (find_strace().empty()) return "strace is not installed";
  return "";
}

// Three messages to three destinations in the directory `netmail`, which
// the configuration names NETMAIL\ (found ignoring case when it is not
// "NETMAIL"), and the log already there.
void lay_out(const ScratchDirectory& dir, const std::string& netmail) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("ZANDRELL.LOG", "");
  dir.make_directory("QUEUE");
  for (int i = 1; i <= 3; ++i)
    dir.write(netmail + "/" + std::to_string(i) + ".MSG",
              StoredMessageBuilder{}.with_subject("C:\\F\\N" + std::to_string(i) + ".ZIP").to_node(240, static_cast<std::uint16_t>(10 + i)).bytes());
}

// The program under strace with `options`, in `dir`, its batches on the
// calling thread so that strace counts every call on one thread.
ProgramRun run_traced(const ScratchDirectory& dir, std::vector<std::string> options) {
  std::vector<std::string> arguments = {"-f", "-qq", "-E", no_leak_check, "-E", one_thread};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(zandrell_program());
  return run_program(find_strace(), dir.path(), arguments);
}

const std::string removing_calls = "unlink,unlinkat,rename,renameat,renameat2";

// How many `call`s the trace in `trace` holds up to the first one after
// the first call that removes or renames a file in the netmail directory
// (in any letter case): that call is the first delete's rename, tried at
// once, and the `call` after it the delete's own (its look at the private
// name, or its search for the name in other letter case).
int count_through_first_delete(const fs::path& trace, const std::string& call) {
  std::ifstream in(trace);
  static const std::regex named("^[0-9]+ +([a-z0-9_]+)\\(");
  int count = 0;
  bool deleting = false;
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_search(line, m, named)) continue;
    std::string lower = line;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (("," + removing_calls + ",").find("," + std::string(m[1]) + ",") != std::string::npos &&
        lower.find("netmail/") != std::string::npos)
      deleting = true;
    count += m[1] == call;
    if (deleting && m[1] == call) break;
  }
  return count;
}

// Empty when every message left in `netmail` is marked sent and named on
// an "ERROR.  CANNOT DELETE" line of the run's screen; else which is not.
std::string unexplained(const ScratchDirectory& dir, const std::string& netmail, const ProgramRun& run) {
  std::string problems;
  for (const std::string& name : dir.names(netmail)) {
    std::string bytes = dir.read(netmail + "/" + name);
    bool marked = bytes.size() > 186 && (static_cast<unsigned char>(bytes[186]) & sent_bit) != 0;
    bool reported = run.screen.find("ERROR.  CANNOT DELETE NETMAIL\\" + name) != std::string::npos;
    if (!marked || !reported) problems += name + " stays " + (marked ? "" : "unmarked ") + (reported ? "" : "unreported ");
  }
  return problems;
}

TEST(CouldNotLook, AFailedLookBeforeADeleteIsARefusedDeleteNeverAMissingFile) {
  if (std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    const char* netmail;  // the directory's name on disk
    const char* call;     // the call failed: the first of its kind after the first delete's rename
    const char* error;
  };
  for (const Case& c : {Case{"the check's stat fails", "NETMAIL", "newfstatat", "EIO"},
                        Case{"the check's stat is refused", "NETMAIL", "newfstatat", "EACCES"},
                        Case{"the name's search in other case runs out of files", "netmail", "getdents64", "EMFILE"},
                        Case{"the name's search in other case meets a failing disk", "netmail", "getdents64", "EIO"}}) {
    ScratchDirectory counted;
    lay_out(counted, c.netmail);
    fs::path trace = counted.path() / "trace.txt";
    ProgramRun reference = run_traced(counted, {"-o", trace.string(), "-e", "trace=" + removing_calls + "," + c.call});
    ASSERT_EQ(reference.exit_code, 0) << c.name << "\n" << reference.screen;
    ASSERT_EQ(counted.names(c.netmail), std::vector<std::string>{}) << c.name;
    int when = count_through_first_delete(trace, c.call);

    ScratchDirectory dir;
    lay_out(dir, c.netmail);
    std::string injection = std::string(c.call) + ":error=" + c.error + ":when=" + std::to_string(when);
    ProgramRun run = run_traced(dir, {"-o", "/dev/null", "-e", std::string("trace=") + c.call, "-e", "inject=" + injection});
    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.screen;
    EXPECT_EQ(unexplained(dir, c.netmail, run), "") << c.name << " (" << injection << ")\n" << run.screen;
    EXPECT_NE(dir.names(c.netmail), std::vector<std::string>{}) << c.name << ": the fault fell to no delete";
  }
}

TEST(CouldNotLook, AConfigurationSearchThatFailsIsAFailureNotAMissingFile) {
  if (std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  lay_out(dir, "NETMAIL");
  // Not there as written: only a read of the directory finds it.
  fs::rename(dir.at("ZANDRELL.CFG"), dir.at("zandrell.cfg"));
  // Only the reads of the directory itself: the run also reads /dev/fd.
  ProgramRun run = run_traced(dir, {"-o", "/dev/null", "-P", dir.path().string(), "-e", "trace=getdents64", "-e",
                                    "inject=getdents64:error=EIO:when=1"});
  EXPECT_EQ(run.exit_code, 3) << run.screen;
  EXPECT_NE(run.screen.find("Error 57 at pgm-ctr: 120"), std::string::npos) << run.screen;
  EXPECT_EQ(dir.names("NETMAIL").size(), 3u);
}

// A netmail listing that fails is the run's failure, never an empty
// directory: nothing is queued and nothing deleted.
TEST(CouldNotLook, ANetmailListingThatFailsIsAFailureNotAnEmptyDirectory) {
  if (std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  lay_out(dir, "NETMAIL");
  ProgramRun run = run_traced(dir, {"-o", "/dev/null", "-P", dir.at("NETMAIL").string(), "-e", "trace=getdents64", "-e",
                                    "inject=getdents64:error=EIO:when=1"});
  EXPECT_EQ(run.exit_code, 3) << run.screen;
  EXPECT_NE(run.screen.find("Error 57 at pgm-ctr: 130"), std::string::npos) << run.screen;
  EXPECT_EQ(dir.names("NETMAIL").size(), 3u);
  EXPECT_TRUE(dir.names("QUEUE").empty());
}

// An editor saves a letter over 1.MSG (a new file renamed over it) just
// after the run has checked 1.MSG and before the call that removes it,
// which strace holds for a moment. Also on a file system that cannot
// rename without replacing (renameat2 refused), where the message is
// renamed to its private name by rename(2) and given back by link(2).
TEST(CouldNotLook, ALetterSavedOverAMessageDuringItsDeleteStays) {
  if (std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    std::vector<std::string> faults;
  };
  const std::string held = "unlink,unlinkat,rename,renameat";
  for (const Case& c :
       {Case{"renaming without replacing", {"-e", "inject=" + removing_calls + ":delay_enter=2000000:when=1"}},
        Case{"renameat2 refused", {"-e", "inject=renameat2:error=EINVAL", "-e", "inject=" + held + ":delay_enter=2000000:when=1"}}}) {
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    dir.make_directory("QUEUE");
    dir.write("NETMAIL/1.MSG", StoredMessageBuilder{}.with_subject("C:\\F\\SENT.ZIP").to_node(240, 5).bytes());
    const std::string letter = StoredMessageBuilder{}
                                   .with_subject("C:\\F\\LETTER.ZIP")
                                   .to_node(240, 5)
                                   .with_text("Dear sysop, a letter.\r\n")
                                   .bytes();

    std::vector<std::string> arguments = {"-f", "-qq", "-E", no_leak_check, "-o", "/dev/null", "-P", "NETMAIL/1.MSG",
                                          "-e", "trace=" + removing_calls};
    arguments.insert(arguments.end(), c.faults.begin(), c.faults.end());
    arguments.push_back(zandrell_program());
    RunningProgram program(find_strace(), dir.path(), arguments);
    // The queue line is written before the flushes, and the delete's check
    // follows them at once.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(dir.exists("QUEUE/Q-00206O.005") && !dir.read("QUEUE/Q-00206O.005").empty()) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dir.write("NETMAIL/1.MSG.NEW", letter);
    fs::rename(dir.at("NETMAIL/1.MSG.NEW"), dir.at("NETMAIL/1.MSG"));
    ProgramRun run = program.finish();

    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.screen;
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\F\\SENT.ZIP SENT.ZIP K\r\n") << c.name;
    ASSERT_EQ(dir.names("NETMAIL"), std::vector<std::string>{"1.MSG"}) << c.name << ": the letter is gone\n" << run.screen;
    EXPECT_EQ(dir.read("NETMAIL/1.MSG"), letter) << c.name;
  }
}

}  // namespace
}  // namespace zandrell::testing
