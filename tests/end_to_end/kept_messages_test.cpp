// Messages a run cannot take safely stay where they are, reported, and the
// run goes on: the real programs, run as a user for whom permissions bind,
// on netmail directories it may not write, sticky ones, a read-only file
// system, and messages it may not read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

constexpr const char* unshare = "/usr/bin/unshare";

class KeptMessages : public ::testing::Test {
 protected:
  KeptMessages() {
    // Everyone may work in the scratch tree unless a case says otherwise.
    fs::permissions(dir.path(), fs::perms::all);
    for (const char* sub : {"NETMAIL", "QUEUE"}) {
      dir.make_directory(sub);
      fs::permissions(dir.at(sub), fs::perms::all);
    }
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  }

  // A local attach for 2:240/node, owned by `owner`, readable by all.
  void put(const std::string& name, std::uint16_t node, uid_t owner) {
    StoredMessageBuilder message;
    message.with_subject("C:\\OUT\\" + name + ".ZIP").to_node(240, node).with_text(std::string(1, '\0'));
    dir.write("NETMAIL/" + name, message.bytes());
    fs::permissions(dir.at("NETMAIL/" + name), fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(::chown(dir.at("NETMAIL/" + name).c_str(), owner, owner), 0);
  }

  // The program as the unprivileged user (as the test's own user when it
  // is not root).
  ProgramRun run_as_user(const std::string& program, const std::vector<std::string>& arguments = {}) {
    return run_as_nobody(program, dir.path(), arguments);
  }
  uid_t user() const { return ::geteuid() == 0 ? nobody : ::geteuid(); }
  uid_t other() const { return ::geteuid() == 0 ? 0 : nobody; }

  std::map<std::string, std::string> netmail() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.names("NETMAIL")) files[name] = dir.read("NETMAIL/" + name);
    return files;
  }
  static std::string lines(const ProgramRun& run) { return without_stamps(after_banner(run.screen)); }

  ScratchDirectory dir;
};

#define SKIP_UNLESS_PERMISSIONS_BIND()                                  \
  if (std::string why = why_not_as_another_user(); !why.empty()) GTEST_SKIP() << why

// A netmail directory the user may not write: every message that would be
// taken stays, reported, nothing is queued, and the next run says the same
// again instead of queuing everything again.
TEST_F(KeptMessages, NetmailDirectoryTheUserMayNotWrite) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  put("1.MSG", 5, other());
  put("2.MSG", 7, other());
  ASSERT_EQ(::chown(dir.at("NETMAIL").c_str(), other(), other()), 0);
  fs::permissions(dir.at("NETMAIL"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  const auto before = netmail();
  const std::string report = "Reading Netmail Messages\nERROR.  CANNOT DELETE NETMAIL\\1.MSG\n"
                             "ERROR.  CANNOT DELETE NETMAIL\\2.MSG\nNo Messages to Process\n";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    ProgramRun run = run_as_user(zandrell_program());
    EXPECT_EQ(run.exit_code, 1) << run.screen;
    EXPECT_EQ(lines(run), report);
    EXPECT_EQ(netmail(), before);
    EXPECT_TRUE(dir.names("QUEUE").empty());
  }
  ProgramRun check = run_as_user(zrsetup_program(), {"--check"});
  EXPECT_EQ(check.exit_code, 1) << check.screen;
  EXPECT_NE(check.screen.find("ZANDRELL.CFG line 2 (netmail directory): the directory \"NETMAIL\\\": "
                              "this user cannot write it"),
            std::string::npos)
      << check.screen;
  ProgramRun explain = run_as_user(zrsetup_program(), {"--explain"});
  EXPECT_NE(explain.screen.find("1.MSG: stays: this user may not write the netmail directory"), std::string::npos)
      << explain.screen;
}

// A sticky netmail directory of another user: only the user's own
// messages can be deleted from it, so only those are taken.
TEST_F(KeptMessages, StickyNetmailDirectoryTakesOnlyTheUsersOwnMessages) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  put("1.MSG", 5, other());
  put("2.MSG", 7, user());
  ASSERT_EQ(::chown(dir.at("NETMAIL").c_str(), other(), other()), 0);
  fs::permissions(dir.at("NETMAIL"), fs::perms::all | fs::perms::sticky_bit);
  const std::string message_1 = dir.read("NETMAIL/1.MSG");

  ProgramRun run = run_as_user(zandrell_program());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(lines(run), "Reading Netmail Messages\nERROR.  CANNOT DELETE NETMAIL\\1.MSG\n"
                        "Writing Queue Entries.\n2:240/7.0 C:\\OUT\\2.MSG.ZIP\n");
  EXPECT_EQ(netmail(), (std::map<std::string, std::string>{{"1.MSG", message_1}}));
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.007"), "N T C:\\OUT\\2.MSG.ZIP 2.MSG.ZIP K\r\n");
  EXPECT_FALSE(dir.exists("QUEUE/Q-00206O.005"));
}

// A message the user may not read (another user's, mode 600) among
// readable ones: it stays, reported as a bad message, and the others are
// taken; zrsetup --explain names the reason.
TEST_F(KeptMessages, UnreadableMessageAmongReadableOnes) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  put("1.MSG", 5, user());
  put("2.MSG", 5, other());
  put("3.MSG", 7, user());
  fs::permissions(dir.at("NETMAIL/2.MSG"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string message_2 = dir.read("NETMAIL/2.MSG");

  ProgramRun explain = run_as_user(zrsetup_program(), {"--explain"});
  EXPECT_NE(explain.screen.find("2.MSG: stays: cannot be read: Permission denied (ERROR.  BAD MESSAGE)"),
            std::string::npos)
      << explain.screen;
  ProgramRun run = run_as_user(zandrell_program());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(lines(run), "Reading Netmail Messages\nERROR.  BAD MESSAGE NETMAIL\\2.MSG\nWriting Queue Entries.\n"
                        "2:240/5.0 C:\\OUT\\1.MSG.ZIP\n2:240/7.0 C:\\OUT\\3.MSG.ZIP\n");
  EXPECT_EQ(netmail(), (std::map<std::string, std::string>{{"2.MSG", message_2}}));
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\1.MSG.ZIP 1.MSG.ZIP K\r\n");
}

// A netmail directory the user may not read is said at once, as a missing
// one is, never taken for a directory without mail.
TEST_F(KeptMessages, NetmailDirectoryTheUserMayNotReadIsAFailure) {
  SKIP_UNLESS_PERMISSIONS_BIND();
  put("1.MSG", 5, other());
  ASSERT_EQ(::chown(dir.at("NETMAIL").c_str(), other(), other()), 0);
  fs::permissions(dir.at("NETMAIL"), fs::perms::owner_all);
  ProgramRun run = run_as_user(zandrell_program());
  EXPECT_EQ(run.exit_code, 3) << run.screen;
  EXPECT_EQ(after_banner(run.screen),
            "Error 75 at pgm-ctr: 130\nCould not list the netmail directory NETMAIL\\: Permission denied. Give the user "
            "that runs zandrell read access to it.\n");
  ProgramRun check = run_as_user(zrsetup_program(), {"--check"});
  EXPECT_NE(check.screen.find("line 2 (netmail directory): the directory \"NETMAIL\\\": this user cannot read it"),
            std::string::npos)
      << check.screen;
}

// The netmail directory on a file system mounted read-only (a read-only
// bind mount in a mount namespace of the program's own).
TEST_F(KeptMessages, NetmailDirectoryOnAReadOnlyFileSystem) {
  if (program_system() == ProgramSystem::windows)
    GTEST_SKIP() << "the Wine server, which deletes for a Windows program, runs outside the program's mount namespace";
  if (::access(unshare, X_OK) != 0 || std::system((std::string(unshare) + " -m true 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no mount namespace may be made here (unshare -m is refused)";
  put("1.MSG", 5, ::geteuid());
  const auto before = netmail();
  const std::string netmail_dir = dir.at("NETMAIL").string();
  const std::string script = "mount --bind '" + netmail_dir + "' '" + netmail_dir + "' && mount -o remount,ro,bind '" +
                             netmail_dir + "' '" + netmail_dir + "' || exit 99; exec \"$0\" \"$@\"";
  auto in_read_only_mount = [&](const std::string& program, std::vector<std::string> arguments) {
    std::vector<std::string> words = {"-m", "/bin/sh", "-c", script, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_program(unshare, dir.path(), words);
  };
  ProgramRun run = in_read_only_mount(zandrell_program(), {});
  if (run.exit_code == 99) GTEST_SKIP() << "a read-only bind mount is refused here";
  EXPECT_EQ(run.exit_code, 1) << run.screen;
  EXPECT_EQ(lines(run), "Reading Netmail Messages\nERROR.  CANNOT DELETE NETMAIL\\1.MSG\nNo Messages to Process\n");
  EXPECT_EQ(netmail(), before);
  EXPECT_TRUE(dir.names("QUEUE").empty());
  ProgramRun check = in_read_only_mount(zrsetup_program(), {"--check"});
  EXPECT_NE(check.screen.find("line 2 (netmail directory): the directory \"NETMAIL\\\": it is on a file system "
                              "mounted read-only"),
            std::string::npos)
      << check.screen;
}

}  // namespace
}  // namespace zandrell::testing
