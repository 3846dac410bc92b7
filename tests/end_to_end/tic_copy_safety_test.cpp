// What a stranger with a file in the TIC source or target directory cannot
// bend, by the real program: the copy is never wider than its source, the
// source is read as itself (never through a link, never a FIFO that would
// hang the run), the temporary copy is a new file whatever lies under its
// name, a source the system cannot look at is reported as not found, and a
// date the system refuses to set is reported.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/strace.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* timeout_command = "/usr/bin/timeout";
constexpr const char* setpriv = "/usr/bin/setpriv";
constexpr const char* queue_line = "N T TICOUT\\AB12CD34.TIC AB12CD34.TIC K\r\n";
constexpr const char* located_lines =
    "Reading Netmail Messages\nWriting Queue Entries.\n2:240/5.0 TICOUT\\AB12CD34.TIC\n";
constexpr const char* not_located_lines =
    "Reading Netmail Messages\nWriting Queue Entries.\nERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC\n"
    "2:240/5.0 TICOUT\\AB12CD34.TIC\n";

// The process's file-creation mask, which every new file's bits pass.
mode_t creation_mask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string lines(const ProgramRun& r) { return without_stamps(after_banner(r.screen)); }

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// A run's tree: a message attaching AB12CD34.TIC, the TIC directories,
// and a file of the sysop's beside them.
struct TicTree {
  ScratchDirectory dir;
  const std::string tic_bytes = "Area FILES\r\nFile AB12CD34.ZIP\r\nPw SECRET\r\n";
  const std::string secret = "not for the mailer\n";

  TicTree() {
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    dir.make_directory("QUEUE");
    dir.make_directory("TICIN");
    dir.make_directory("TICOUT");
    dir.write("NETMAIL/00000001.MSG",
              StoredMessageBuilder{}.with_subject("C:\\FILES\\IN\\AB12CD34.TIC").to_node(240, 5).bytes());
    dir.write("SECRET", secret);
    fs::permissions(dir.at("SECRET"), fs::perms::owner_read | fs::perms::owner_write);
  }
  void source(mode_t mode) const {
    dir.write("TICIN/AB12CD34.TIC", tic_bytes);
    ASSERT_EQ(::chmod(dir.at("TICIN/AB12CD34.TIC").c_str(), mode), 0);
  }
  // The run, stopped after 20 seconds should it hang.
  ProgramRun run(const std::vector<std::string>& environment = {}) const {
    if (program_system() == ProgramSystem::windows) return run_program(zandrell_program(), dir.path(), {}, environment);
    return run_program(timeout_command, dir.path(), {"-s", "KILL", "20", zandrell_program()}, environment);
  }
  // The run found the source and copied it, as its own file.
  void expect_copied(const ProgramRun& r) const {
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(lines(r), located_lines);
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), queue_line);
    EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{"AB12CD34.TIC"});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.at("TICOUT/AB12CD34.TIC"))));
    EXPECT_EQ(dir.read("TICOUT/AB12CD34.TIC"), tic_bytes);
  }
  // The run reported the source as not found, wrote its queue line all the
  // same, made no copy and took the message.
  void expect_not_located(const ProgramRun& r) const {
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(lines(r), not_located_lines);
    EXPECT_NE(dir.read("ZANDRELL.LOG").find(" ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC\r\n"), std::string::npos);
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), queue_line);
    EXPECT_EQ(dir.names("TICOUT"), std::vector<std::string>{});
    EXPECT_FALSE(dir.exists("NETMAIL/00000001.MSG"));
    EXPECT_EQ(dir.read("SECRET"), secret);
  }
};

#define SKIP_ON_WINDOWS(why) \
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << why

// A TIC file holds its link's password: a copy is never readable by more
// users than its source, nor than the old copy it replaces.
TEST(TicCopySafety, CopyIsNeverWiderThanItsSourceNorThanTheTargetItReplaces) {
  SKIP_ON_WINDOWS("Windows files carry their folder's security, not permission bits");
  struct Case {
    const char* name;
    mode_t source;
    std::optional<mode_t> old_target;
    mode_t copy;
  };
  const Case cases[] = {
      {"owner only", 0600, std::nullopt, 0600},
      {"group may read", 0640, std::nullopt, 0640},
      {"an owner-only old target stays so", 0644, 0600, 0600},
      {"an owner-only source replacing a wide target", 0600, 0666, 0600},
      {"the bits both allow", 0640, 0604, 0600},
      {"a read-only source: the owner may replace its copy", 0440, std::nullopt, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicTree one;
    one.source(c.source);
    if (c.old_target) {
      one.dir.write("TICOUT/AB12CD34.TIC", "old copy");
      ASSERT_EQ(::chmod(one.dir.at("TICOUT/AB12CD34.TIC").c_str(), *c.old_target), 0);
    }
    one.expect_copied(one.run());
    EXPECT_EQ(mode_of(one.dir.at("TICOUT/AB12CD34.TIC")), c.copy & ~creation_mask()) << std::oct << c.copy;
  }
}

// What lies in the source directory under the source's name, and is not an
// ordinary file of that directory as itself, is not found: the run says
// so, copies nothing and never waits.
TEST(TicCopySafety, SourceThatIsNotAnOrdinaryFileAsItselfIsNotLocated) {
  struct Case {
    const char* name;
    // A symbolic link: Wine shows a Windows program the file it points at,
    // and deletes that file for a delete of the link.
    bool link;
    void (*lay_out)(const TicTree&);
  };
  const Case cases[] = {
      {"a link to a file outside", true,
       [](const TicTree& t) { fs::create_symlink(t.dir.at("SECRET"), t.dir.at("TICIN/AB12CD34.TIC")); }},
      {"a link found ignoring letter case", true,
       [](const TicTree& t) { fs::create_symlink("../SECRET", t.dir.at("TICIN/ab12cd34.tic")); }},
      {"a FIFO", false,
       [](const TicTree& t) { ASSERT_EQ(::mkfifo(t.dir.at("TICIN/AB12CD34.TIC").c_str(), 0600), 0); }},
      {"a link to a FIFO", true,
       [](const TicTree& t) {
         ASSERT_EQ(::mkfifo(t.dir.at("FIFO").c_str(), 0600), 0);
         fs::create_symlink("../FIFO", t.dir.at("TICIN/AB12CD34.TIC"));
       }},
      {"a directory", false, [](const TicTree& t) { t.dir.make_directory("TICIN/AB12CD34.TIC"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.link && program_system() == ProgramSystem::windows) continue;
    TicTree tree;
    c.lay_out(tree);
    tree.expect_not_located(tree.run());
  }
}

// A temporary name someone put there first (a link to a file of the
// sysop's, one to nothing, a copy a crash left) is removed, never
// followed; the copy is a file of its own.
TEST(TicCopySafety, TemporaryNameTakenBeforehandIsNeverWrittenThrough) {
  struct Case {
    const char* name;
    bool link;
    void (*lay_out)(const TicTree&);
  };
  const Case cases[] = {
      {"a link to a file of the sysop's", true,
       [](const TicTree& t) { fs::create_symlink(t.dir.at("SECRET"), t.dir.at("TICOUT/AB12CD34.TIC.ZR$")); }},
      {"a link to nothing", true,
       [](const TicTree& t) { fs::create_symlink(t.dir.at("NOTHING"), t.dir.at("TICOUT/AB12CD34.TIC.ZR$")); }},
      {"a copy a crash left", false, [](const TicTree& t) { t.dir.write("TICOUT/AB12CD34.TIC.ZR$", "half"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.link && program_system() == ProgramSystem::windows) continue;  // as above
    TicTree tree;
    tree.source(0600);
    c.lay_out(tree);
    tree.expect_copied(tree.run());
    EXPECT_EQ(tree.dir.read("SECRET"), tree.secret);
    EXPECT_FALSE(tree.dir.exists("NOTHING"));
  }
}

// The system cannot look at the source (a failing disk, too many files
// open, no memory, access refused): the run reports it as not found and
// goes on, never queuing a copy it did not make without saying so.
TEST(TicCopySafety, SourceTheSystemCannotLookAtIsNotLocated) {
  SKIP_ON_WINDOWS("the system calls are failed with strace, on the POSIX program");
  std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const char* injections[] = {"openat:error=EIO", "openat:error=EACCES", "openat:error=EMFILE",
                              "openat:error=ENOMEM", "fstat,newfstatat:error=EIO"};
  for (const char* injection : injections) {
    SCOPED_TRACE(injection);
    TicTree tree;
    tree.source(0644);
    std::string call = std::string(injection).substr(0, std::string(injection).find(':'));
    // Only the calls on the source (its path, or a descriptor of it).
    ProgramRun r = run_program(strace, tree.dir.path(),
                               {"-f", "-qq", "-E", no_leak_check, "-o", "/dev/null", "-P",
                                tree.dir.at("TICIN/AB12CD34.TIC").string(), "-P", "TICIN/AB12CD34.TIC", "-e",
                                "trace=" + call, "-e", std::string("inject=") + injection, zandrell_program()});
    tree.expect_not_located(r);
    EXPECT_EQ(tree.dir.read("TICIN/AB12CD34.TIC"), tree.tic_bytes);
  }
}

// A source the running user may not read: not located, and the run goes
// on (run as an unprivileged user, for whom the permission binds).
TEST(TicCopySafety, SourceTheUserMayNotReadIsNotLocated) {
  SKIP_ON_WINDOWS("the Wine prefix belongs to the user running the tests, and Wine refuses a prefix another user owns");
  if (::geteuid() == 0 && ::access(setpriv, X_OK) != 0)
    GTEST_SKIP() << "the tests run as root and setpriv is not there to drop privileges";
  TicTree tree;
  tree.source(0600);
  if (::geteuid() == 0) {
    // Everything but the source is the unprivileged user's to work in.
    for (const auto& entry : fs::recursive_directory_iterator(tree.dir.path())) {
      if (entry.path() == tree.dir.at("TICIN/AB12CD34.TIC")) continue;
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::chown(tree.dir.path().c_str(), 65534, 65534), 0);
  } else {
    ASSERT_EQ(::chmod(tree.dir.at("TICIN/AB12CD34.TIC").c_str(), 0), 0);
  }
  ProgramRun r = ::geteuid() == 0 ? run_program(setpriv, tree.dir.path(),
                                                {"--reuid=65534", "--regid=65534", "--clear-groups", zandrell_program()})
                                  : run_program(zandrell_program(), tree.dir.path());
  tree.expect_not_located(r);
}

// The system refuses the copy its date and time: the copy is made and
// queued all the same, with a beep and a line that names it.
TEST(TicCopySafety, DateTheSystemRefusesToSetIsReported) {
  SKIP_ON_WINDOWS("the system call is failed with strace, on the POSIX program");
  std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TicTree tree;
  tree.source(0644);
  ProgramRun r = run_program(strace, tree.dir.path(),
                             {"-f", "-qq", "-E", no_leak_check, "-o", "/dev/null", "-e", "trace=utimensat", "-e",
                              "inject=utimensat:error=EPERM", zandrell_program()});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(lines(r), "Reading Netmail Messages\nWriting Queue Entries.\n"
                      "ERROR.  CANNOT SET DATE TICOUT\\AB12CD34.TIC\n2:240/5.0 TICOUT\\AB12CD34.TIC\n");
  EXPECT_NE(tree.dir.read("ZANDRELL.LOG").find(" ERROR.  CANNOT SET DATE TICOUT\\AB12CD34.TIC\r\n"), std::string::npos);
  EXPECT_EQ(tree.dir.read("TICOUT/AB12CD34.TIC"), tree.tic_bytes);
  EXPECT_EQ(tree.dir.read("QUEUE/Q-00206O.005"), queue_line);
}

}  // namespace
}  // namespace zandrell::testing
