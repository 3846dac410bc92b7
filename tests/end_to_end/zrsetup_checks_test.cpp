// The checks find what a run would fail on: for each condition that stops
// a run, or keeps it from finding the messages, the real zrsetup's --check
// and --explain say it, and the real zandrell then does what they said.
// Permissions that bind only a user other than root are shown by running
// every program as an unprivileged user (setpriv, when the tests run as
// root); a read-only file binds root as well, on POSIX as on Windows.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/another_user.h"
#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

// A tree a run queues from: a file attach for 2:240/5 and a TIC file's
// attach for 2:240/7, with every directory there.
struct Tree {
  ScratchDirectory dir;
  ConfigurationBuilder configuration;

  Tree() {
    for (const char* d : {"NETMAIL", "QUEUE", "TICIN", "TICOUT"}) dir.make_directory(d);
    put("1.MSG", "C:\\OUT\\NEWS.ZIP", 5);
    put("2.MSG", "C:\\TIC\\AB12CD34.TIC", 7);
    dir.write("TICIN/AB12CD34.TIC", "Area FILES\r\n");
  }
  void put(const std::string& name, const std::string& subject, std::uint16_t node) const {
    dir.write("NETMAIL/" + name, StoredMessageBuilder{}
                                     .with_subject(subject)
                                     .to_node(240, node)
                                     .with_text(control_line("INTL 2:240/" + std::to_string(node) + " 2:240/1") +
                                                std::string(1, '\0'))
                                     .bytes());
  }
  void mode(std::string_view path, fs::perms perms) const { fs::permissions(dir.at(path), perms); }
};

// The program as the unprivileged user: the whole tree made its own
// first, but for what `keep_as_is` names (another user's files).
ProgramRun run_as_user(Tree& tree, const std::string& program, const std::vector<std::string>& arguments,
                       bool another_user, const std::vector<std::string>& keep_as_is) {
  if (!another_user || ::geteuid() != 0) return run_program(program, tree.dir.path(), arguments);
  std::vector<fs::path> all{tree.dir.path()};
  for (const auto& entry : fs::recursive_directory_iterator(tree.dir.path())) all.push_back(entry.path());
  for (const fs::path& path : all) {
    bool kept = false;
    for (const std::string& k : keep_as_is) kept = kept || path == tree.dir.at(k);
    if (!kept) {
      EXPECT_EQ(::lchown(path.c_str(), nobody, nobody), 0) << path;
    }
  }
  return run_as_nobody(program, tree.dir.path(), arguments);
}

// Every file of the tree with its bytes; empty where a directory of it
// is one the test's own user may not read (run as a user other than root).
std::vector<std::pair<std::string, std::string>> snapshot(const Tree& tree) {
  try {
    return tree.dir.snapshot();
  } catch (const fs::filesystem_error&) {
    return {};
  }
}

struct Condition {
  const char* name;
  bool another_user;  // shown only where permissions bind the user running the programs
  std::function<void(Tree&)> make;
  std::vector<std::string> check;  // lines --check prints, in order (it exits 1 with any)
  std::string explain;             // a line --explain prints
  int explain_exit;
  std::string run_report;  // the fatal report the run ends with; "" for none
  int run_exit;
  std::vector<std::string> another_users_files = {};
};

const std::string queue_missing =
    "the directory \"QUEUE\\\" does not exist; a run with a message to queue stops with Error 76 at pgm-ctr: 150; "
    "make it, or set the right one (zrsetup --queue DIR)";
const std::string queue_file_read_only =
    "the queue file \"QUEUE\\Q-00206O.005\": this user cannot write it (it is read-only, or its permissions refuse "
    "this user); a run with a message for it stops with Error 75 at pgm-ctr: 150; let the user the runs go as "
    "write it (a file another user's run made is that user's)";
const std::string target_missing =
    "the directory \"TICOUT\\\" does not exist; a run with a TIC file to copy stops with Error 76 at pgm-ctr: 163; "
    "make it, or set the right one (zrsetup --target DIR)";
const std::string first_entry = "1.MSG: to 2:240/5.0, QUEUE\\Q-00206O.005: N T C:\\OUT\\NEWS.ZIP NEWS.ZIP K";
const std::string tic_entry = "2.MSG: to 2:240/7.0, QUEUE\\Q-00206O.007: N T TICOUT\\AB12CD34.TIC AB12CD34.TIC K";

const Condition conditions[] = {
    {"nothing wrong", false, [](Tree&) {}, {"ZANDRELL.CFG: no problems found."},
     tic_entry + " (copied from TICIN\\AB12CD34.TIC)", 0, "", 0},
    {"queue directory missing", false, [](Tree& t) { fs::remove(t.dir.at("QUEUE")); },
     {"ZANDRELL.CFG line 3 (queue directory): " + queue_missing}, first_entry + "; not queued: " + queue_missing, 1,
     "Error 76 at pgm-ctr: 150", 3},
    {"queue directory this user cannot write", true, [](Tree& t) { t.mode("QUEUE", fs::perms(0555)); },
     {"ZANDRELL.CFG line 3 (queue directory): the directory \"QUEUE\\\": this user cannot write it; a run that makes "
      "a new queue file stops with Error 75 at pgm-ctr: 150; let the user the runs go as write it"},
     first_entry + "; not queued: the directory \"QUEUE\\\": this user cannot write it", 1, "Error 75 at pgm-ctr: 150",
     3},
    {"queue directory that could not be looked at", true,
     [](Tree& t) {
       t.configuration.queue_dir = "OUT\\QUEUE\\";
       t.dir.make_directory("OUT/QUEUE");
       t.mode("OUT", fs::perms(0600));
     },
     {"ZANDRELL.CFG line 3 (queue directory): the directory \"OUT\\QUEUE\\\" could not be looked at (Permission "
      "denied); a run with a message to queue stops with Error 75 at pgm-ctr: 150; let this user search every "
      "directory on its path, or set the right one (zrsetup --queue DIR)"},
     "1.MSG: to 2:240/5.0, OUT\\QUEUE\\Q-00206O.005: N T C:\\OUT\\NEWS.ZIP NEWS.ZIP K; not queued: the queue file "
     "\"OUT\\QUEUE\\Q-00206O.005\": it could not be looked at (Permission denied)",
     1, "Error 75 at pgm-ctr: 150", 3},
    {"read-only log", false,
     [](Tree& t) {
       t.dir.write("ZANDRELL.LOG", "");
       t.mode("ZANDRELL.LOG", fs::perms(0444));
     },
     {"ZANDRELL.CFG and its directory: the log \"ZANDRELL.LOG\": this user cannot write it (it is read-only, or its "
      "permissions refuse this user); every run stops with Error 75 at pgm-ctr: 110; let the user the runs go as "
      "write it (a file another user's run made is that user's)"},
     tic_entry + " (copied from TICIN\\AB12CD34.TIC)", 0, "Error 75 at pgm-ctr: 110", 3},
    {"current directory this user cannot write", true, [](Tree& t) { t.mode("", fs::perms(0555)); },
     {"ZANDRELL.CFG and its directory: the current directory: this user cannot write it (it is read-only, or its "
      "permissions refuse this user); every run, making ZANDRELL.LOG, stops with Error 75 at pgm-ctr: 110; let the "
      "user the runs go as write it (a file another user's run made is that user's)"},
     tic_entry + " (copied from TICIN\\AB12CD34.TIC)", 0, "Error 75 at pgm-ctr: 110", 3},
    {"commit record another user wrote", true,
     [](Tree& t) {
       t.dir.write("ZANDRELL.TXN", "ZANDRELL COMMIT RECORD 2\r\n");
       t.mode("ZANDRELL.TXN", fs::perms(0644));
     },
     {"ZANDRELL.CFG and its directory: the commit record \"ZANDRELL.TXN\": it belongs to another user; every run as "
      "this user stops with Error 55 at pgm-ctr: 157; look at it, and remove it if the user that runs zandrell did "
      "not write it"},
     tic_entry + " (copied from TICIN\\AB12CD34.TIC)", 0, "Error 55 at pgm-ctr: 157", 3, {"ZANDRELL.TXN"}},
    {"read-only queue file", false,
     [](Tree& t) {
       t.dir.write("QUEUE/Q-00206O.005", "N T C:\\OLD.ZIP OLD.ZIP K\r\n");
       t.mode("QUEUE/Q-00206O.005", fs::perms(0444));
     },
     {"ZANDRELL.CFG line 3 (queue directory): " + queue_file_read_only},
     first_entry + "; not queued: " + queue_file_read_only, 1, "Error 75 at pgm-ctr: 150", 3},
    {"queue file another user's run made", true,
     [](Tree& t) {
       t.dir.write("QUEUE/Q-00206O.005", "N T C:\\OLD.ZIP OLD.ZIP K\r\n");
       t.mode("QUEUE/Q-00206O.005", fs::perms(0644));
     },
     {"ZANDRELL.CFG line 3 (queue directory): " + queue_file_read_only},
     first_entry + "; not queued: " + queue_file_read_only, 1, "Error 75 at pgm-ctr: 150", 3, {"QUEUE/Q-00206O.005"}},
    {"TIC target directory missing", false, [](Tree& t) { fs::remove(t.dir.at("TICOUT")); },
     {"ZANDRELL.CFG line 5 (attach target directory): " + target_missing},
     tic_entry + " (not copied: " + target_missing + ")", 1, "Error 76 at pgm-ctr: 163", 3},
    {"TIC target directory this user cannot write", true, [](Tree& t) { t.mode("TICOUT", fs::perms(0555)); },
     {"ZANDRELL.CFG line 5 (attach target directory): the directory \"TICOUT\\\": this user cannot write it; a run "
      "with a TIC file to copy stops with Error 75 at pgm-ctr: 163; let the user the runs go as write it"},
     tic_entry + " (not copied: the directory \"TICOUT\\\": this user cannot write it", 1, "Error 75 at pgm-ctr: 163",
     3},
    {"TIC source directory missing", false, [](Tree& t) { fs::remove_all(t.dir.at("TICIN")); },
     {"ZANDRELL.CFG line 4 (attach source directory): the directory \"TICIN\\\" does not exist; a TIC file to be "
      "copied from it gets ERROR.  CANNOT LOCATE and is queued without its copy; make it, or set the right one "
      "(zrsetup --source DIR)"},
     tic_entry + " (ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC)", 0, "", 0},
    {"TIC source directory this user cannot read", true, [](Tree& t) { t.mode("TICIN", fs::perms(0)); },
     {"ZANDRELL.CFG line 4 (attach source directory): the directory \"TICIN\\\": this user cannot read it; a TIC "
      "file to be copied from it gets ERROR.  CANNOT LOCATE and is queued without its copy; let the user the runs "
      "go as read it"},
     tic_entry + " (ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC)", 0, "", 0},
    {"netmail setting without its separator", false, [](Tree& t) { t.configuration.netmail_dir = "NETMAIL"; },
     {"ZANDRELL.CFG line 2 (netmail directory): \"NETMAIL\" does not end in \"\\\" or \"/\"",
      "ZANDRELL.CFG line 2 (netmail directory): warning: as given it finds no stored message (\"NETMAIL*.MSG\"), "
      "while \"NETMAIL\\\" holds 2 (*.MSG); the setting is used as given, so every run says \"No Messages in "
      "Netmail\" (exit code 2) and the attaches wait; end it in its separator (zrsetup --netmail NETMAIL writes it "
      "as NETMAIL\\)"},
     "No stored message in NETMAIL: as given it finds no stored message (\"NETMAIL*.MSG\"), while \"NETMAIL\\\" "
     "holds 2 (*.MSG)",
     0, "", 2},
    {"netmail directory missing", false, [](Tree& t) { t.configuration.netmail_dir = "NOWHERE\\"; },
     {"ZANDRELL.CFG line 2 (netmail directory): the directory \"NOWHERE\\\" does not exist; every run stops with "
      "Error 76 at pgm-ctr: 130; make it, or set the right one (zrsetup --netmail DIR)"},
     "No stored message: the directory \"NOWHERE\\\" does not exist; every run stops with Error 76 at pgm-ctr: 130",
     1, "Error 76 at pgm-ctr: 130", 3},
};

TEST(ZrsetupChecks, EachConditionARunStopsOnIsFoundBeforeTheRun) {
  for (const Condition& c : conditions) {
    SCOPED_TRACE(c.name);
    std::string why_not = c.another_user ? why_not_as_another_user() : "";
    if (why_not.empty() && !c.another_users_files.empty() && ::geteuid() != 0)
      why_not = "only root can give the tree's files to two users";
    if (!why_not.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why_not << "\n";
      continue;
    }
    Tree tree;
    c.make(tree);
    tree.dir.write("ZANDRELL.CFG", tree.configuration.text());
    auto run = [&](const std::string& program, std::vector<std::string> arguments = {}) {
      return run_as_user(tree, program, arguments, c.another_user, c.another_users_files);
    };

    ProgramRun check = run(zrsetup_program(), {"--check"});
    std::string expected;
    for (const std::string& line : c.check) expected += line + "\n";
    EXPECT_EQ(check.screen, expected);
    EXPECT_EQ(check.exit_code, c.check.size() == 1 && c.check[0].ends_with("no problems found.") ? 0 : 1);

    auto before = snapshot(tree);
    ProgramRun explain = run(zrsetup_program(), {"--explain"});
    EXPECT_NE(explain.screen.find(c.explain), std::string::npos) << explain.screen;
    EXPECT_EQ(explain.exit_code, c.explain_exit) << explain.screen;
    EXPECT_EQ(snapshot(tree), before) << "--explain changes nothing";

    // The run then does what the checks said.
    ProgramRun zandrell = run(zandrell_program());
    EXPECT_EQ(zandrell.exit_code, c.run_exit) << zandrell.screen;
    if (!c.run_report.empty()) {
      EXPECT_NE(zandrell.screen.find("\n" + c.run_report + "\n"), std::string::npos) << zandrell.screen;
    }
  }
}

// A file whose lines end in LF alone reads as one long first line: --show
// and --explain say so instead of showing it as the settings or failing on
// it, and exit 1; once its lines end in CR LF --show shows them.
TEST(ZrsetupChecks, ShowRefusesAFileWithLfLineEnds) {
  ScratchDirectory dir;
  std::string text = ConfigurationBuilder{}.text();
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  dir.write("ZANDRELL.CFG", lf);
  for (const char* option : {"--show", "--explain"}) {
    ProgramRun show = run_program(zrsetup_program(), dir.path(), {option});
    EXPECT_EQ(show.exit_code, 1) << option;
    EXPECT_EQ(show.screen,
              "ZANDRELL.CFG: its lines end in LF alone, so it reads as 1 line and zandrell stops on it; each line "
              "must end in CR LF: convert the file (unix2dos ZANDRELL.CFG, for one), or write it anew with zrsetup.\n")
        << option;
  }
  EXPECT_EQ(run_program(zandrell_program(), dir.path()).exit_code, 3);

  dir.write("ZANDRELL.CFG", text);
  ProgramRun show = run_program(zrsetup_program(), dir.path(), {"--show"});
  EXPECT_EQ(show.exit_code, 0);
  EXPECT_NE(show.screen.find("2      netmail directory          NETMAIL\\\n"), std::string::npos) << show.screen;
}

// The line that keeps a letter is shown as stored, its control bytes as
// "?" (the one rule the log's lines follow too), so no byte of it steers
// the terminal.
TEST(ZrsetupChecks, ExplainShowsTheLineThatKeepsALetter) {
  Tree tree;
  tree.dir.write("ZANDRELL.CFG", tree.configuration.text());
  tree.dir.write("NETMAIL/3.MSG", StoredMessageBuilder{}
                                      .with_subject("C:\\OUT\\NEWS.ZIP")
                                      .to_node(240, 5)
                                      .with_text(control_line("INTL 2:240/5 2:240/1") + "\r\nHi Bob,\x1B[2J\x07 ok\r\n")
                                      .bytes());
  ProgramRun explain = run_program(zrsetup_program(), tree.dir.path(), {"--explain"});
  EXPECT_EQ(explain.exit_code, 0);
  EXPECT_NE(explain.screen.find("3.MSG: stays: the body is not empty: line 3 has 16 characters: \"Hi Bob,?[2J? ok\"\n"),
            std::string::npos)
      << explain.screen;
}

}  // namespace
}  // namespace zandrell::testing
