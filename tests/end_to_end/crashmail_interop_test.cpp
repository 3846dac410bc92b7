// Stored messages as another FidoNet program writes them: CrashMail II
// (Debian's crashmail) makes packets with crashwrite and tosses them into a
// *.MSG area; the program then runs on that area. CrashMail fills a message
// header from uncleared memory, so the subject field holds leftover bytes
// after the subject's NUL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

// The path of `name` on PATH; empty when it is not there.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// CrashMail's settings: our system is 2:240/1; every netmail tossed goes to
// its own netmail area (CMNET, marked sent there) and, through the filter,
// a copy with the packet's attribute word to the area the program reads.
std::string crashmail_settings(const std::string& root) {
  return "SYSOP \"Sysop\"\n"
         "LOGFILE \"" + root + "/CM/crashmail.log\"\n"
         "STATSFILE \"" + root + "/CM/crashmail.stats\"\n"
         "INBOUND \"" + root + "/CM/IN\"\n"
         "OUTBOUND \"" + root + "/CM/OUT\"\n"
         "TEMPDIR \"" + root + "/CM/TMP\"\n"
         "CREATEPKTDIR \"" + root + "/CM/TMP\"\n"
         "PACKETDIR \"" + root + "/CM/OUT\"\n"
         "NOROUTE\n"
         "AKA 2:240/1\n"
         "NETMAIL \"NETMAIL\" 2:240/1 MSG \"" + root + "/CM/NETMAIL\"\n"
         "LOCALAREA \"ATTACHES\" 2:240/1 MSG \"" + root + "/NETMAIL\"\n"
         "FILTER TYPE=NETMAIL\n"
         "COPY ATTACHES\n";
}

struct Netmail {
  std::string from, to, subject;
  bool file_attach = true;
  std::string text;  // the text file crashwrite appends, LF line ends
};

// From 2:240/9 (its point 3 once), a system that routes through us.
const Netmail netmails[] = {
    {"2:240/9.3", "2:240/5", "C:\\OUT\\NEWS.ZIP", true, ""},
    {"2:240/9", "2:240/1.7", "C:\\OUT\\A.ZIP C:\\OUT\\B.ZIP c:\\in\\0a1b2c3d.tic", true, ""},
    {"1:100/2", "2:240/5", "Hello", false, "Hi,\n\nhow are you?\n"},
    {"2:240/9", "2:240/5", "C:\\OUT\\C.ZIP", true, "Hi\n\nhere are the files you asked for.\n"},
    {"2:240/9", "2:240/5", "C:\\OUT\\D.ZIP\r\nN T C:\\SECRET\\KEYS.ZIP KEYS.ZIP K", true, ""},
};

// The subject field of a stored message up to its NUL.
std::string subject_of(const std::string& bytes) {
  std::string field = bytes.substr(72, 72);
  return field.substr(0, field.find('\0'));
}

TEST(CrashMailInterop, MessagesTossedByCrashMailGiveTheEntriesTheirSubjectsName) {
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "CrashMail writes the messages on POSIX only";
  std::string crashwrite = on_path("crashwrite"), crashmail = on_path("crashmail");
  if (crashwrite.empty() || crashmail.empty())
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; tools/run-tests installs it)";

  ScratchDirectory dir;
  const std::string root = dir.path().string();
  for (const char* d : {"CM/IN", "CM/OUT", "CM/TMP", "CM/NETMAIL", "NETMAIL", "QUEUE", "TICOUT"}) dir.make_directory(d);
  dir.write("CM/crashmail.prefs", crashmail_settings(root));
  const std::string tic = "Area FILES\r\nFile AB12CD34.ZIP\r\n";
  dir.write("TICIN/0A1B2C3D.TIC", tic);
  for (std::size_t i = 0; i < std::size(netmails); ++i) {
    const Netmail& m = netmails[i];
    std::string text_file = "CM/TEXT" + std::to_string(i);
    dir.write(text_file, m.text);
    std::vector<std::string> arguments = {"DIR", root + "/CM/IN", "FROMNAME", "Joe", "FROMADDR", m.from,
                                          "TONAME", "Ann", "TOADDR", m.to, "SUBJECT", m.subject,
                                          "TEXT", dir.at(text_file).string()};
    if (m.file_attach) arguments.push_back("FILEATTACH");
    ProgramRun written = run_program(crashwrite, dir.path(), arguments);
    ASSERT_EQ(written.exit_code, 0) << written.screen;
  }
  ProgramRun tossed = run_program(crashmail, dir.path(), {"SETTINGS", root + "/CM/crashmail.prefs", "TOSS"});
  ASSERT_EQ(tossed.exit_code, 0) << tossed.screen;

  // The message file of each subject, as CrashMail named them.
  std::map<std::string, std::string> file_of;
  for (const std::string& name : dir.names("NETMAIL")) file_of[subject_of(dir.read("NETMAIL/" + name))] = name;
  ASSERT_EQ(file_of.size(), std::size(netmails)) << tossed.screen;
  auto message = [&](std::size_t i) { return "NETMAIL/" + file_of.at(netmails[i].subject); };
  const std::string letter = dir.read(message(2)), attach_with_letter = dir.read(message(3)),
                    hostile = dir.read(message(4));

  ConfigurationBuilder config;
  config.include_non_local = "Y";  // tossed messages have no Local bit
  dir.write("ZANDRELL.CFG", config.text());
  ProgramRun run = run_program(zandrell_program(), dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.screen;

  EXPECT_EQ(dir.names("QUEUE"), (std::vector<std::string>{"Q-00206O.005", "Q-POINT.007"}));
  EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T C:\\OUT\\NEWS.ZIP NEWS.ZIP K\r\n");
  EXPECT_EQ(dir.read("QUEUE/Q-POINT.007"),
            "N T C:\\OUT\\A.ZIP A.ZIP K\r\n"
            "N T C:\\OUT\\B.ZIP B.ZIP K\r\n"
            "N T TICOUT\\0A1B2C3D.TIC 0A1B2C3D.TIC K\r\n");
  EXPECT_EQ(dir.read("TICOUT/0A1B2C3D.TIC"), tic);
  // Taken and deleted: the two empty file attaches. Left as they were: the
  // letter, the file attach with a letter, the subject with CR LF.
  EXPECT_FALSE(dir.exists(message(0)));
  EXPECT_FALSE(dir.exists(message(1)));
  EXPECT_EQ(dir.read(message(2)), letter);
  EXPECT_EQ(dir.read(message(3)), attach_with_letter);
  EXPECT_EQ(dir.read(message(4)), hostile);
  std::string hostile_path = "NETMAIL\\" + file_of.at(netmails[4].subject);
  for (char& c : hostile_path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(without_stamps(after_banner(run.screen)),
            "Reading Netmail Messages\n"
            "ERROR.  BAD MESSAGE " + hostile_path + "\n"
            "Writing Queue Entries.\n"
            "2:240/5.0 C:\\OUT\\NEWS.ZIP\n"
            "2:240/1.7 C:\\OUT\\A.ZIP\n"
            "2:240/1.7 C:\\OUT\\B.ZIP\n"
            "2:240/1.7 TICOUT\\0A1B2C3D.TIC\n");
}

}  // namespace
}  // namespace zandrell::testing
