#include "intake/examine_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/read_settings.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

const std::string NUL(1, '\0');

// The netmail directory as the running user finds it.
constexpr DirectoryAccess writable{true, true, true, false, false};
constexpr DirectoryAccess not_writable{true, true, false, false, false};
constexpr DirectoryAccess read_only_volume{true, true, false, true, false};
constexpr DirectoryAccess sticky{true, true, true, false, true};

struct Case {
  const char* name;
  std::string bytes;
  Verdict expected;
  bool read_only = false;
  DirectoryAccess netmail = writable;
  bool another_users = false;  // the file belongs to another user
};

StoredMessageBuilder attach(std::uint16_t node, std::string text, std::uint16_t attributes = local_attach,
                            std::string subject = "C:\\A.ZIP") {
  return StoredMessageBuilder{}.with_subject(subject).to_node(240, node).with_attributes(attributes).with_text(text);
}

// Every rule that decides a message names itself, with the detail the
// sysop needs to see why.
TEST(ExamineStoredMessage, NamesTheRuleThatDecided) {
  const std::string intl = control_line("INTL 2:240/5 2:240/1");
  const Case cases[] = {
      {"taken", attach(5, intl + NUL).bytes(), {Rule::taken}},
      {"too short", std::string(187, 'x'), {Rule::bad_length, 0, 187}},
      {"not a file attach", attach(5, intl, local_bit).bytes(), {Rule::not_file_attach}},
      {"already sent", attach(5, intl, local_attach | sent_bit).bytes(), {Rule::already_sent}},
      {"not local", attach(5, intl, file_attached_bit).bytes(), {Rule::not_local}},
      {"text without control lines", attach(5, "Hello\r").bytes(), {Rule::text_not_empty, 0, 6}},
      {"body after the control lines", attach(5, intl + "Hi!\r").bytes(), {Rule::body_not_empty, 2, 4}},
      {"body before VIA", attach(5, intl + "Hello\r" + control_line("Via x")).bytes(), {Rule::body_not_empty, 2, 6}},
      {"own address entry 3", attach(9, control_line("INTL 2:240/9 2:240/1")).bytes(), {Rule::own_address, 0, 0, 3}},
      {"point of another node", attach(5, intl + control_line("TOPT 2")).bytes(), {Rule::point_of_other_node}},
      {"text after a short first line", attach(5, intl + "Hi\r\rhere are the files\r").bytes(), {Rule::body_not_empty, 4, 19}},
      {"text after the VIA line", attach(5, intl + control_line("Via x") + "Thanks!\r").bytes(), {Rule::body_not_empty, 3, 8}},
      {"a control byte in the subject", attach(5, intl + NUL, local_attach, "C:\\A.ZIP\r\n").bytes(), {Rule::bad_subject}},
      {"0x7F in the subject", attach(5, intl + NUL, local_attach, "C:\\A\x7F.ZIP").bytes(), {Rule::bad_subject}},
      {"a control byte after the NUL", attach(5, intl + NUL, local_attach, std::string("C:\\A.ZIP\0\r\n", 11)).bytes(), {Rule::taken}},
      {"zone beyond 32 bits", attach(5, control_line("INTL 9E9:240/5 2:240/1")).bytes(), {Rule::number_too_large}},
      {"destination without a queue name", attach(5, control_line("INTL 46656:240/5 2:240/1")).bytes(), {Rule::unnamed_destination}},
      {"node without a queue name", attach(46656, intl).bytes(), {Rule::unnamed_destination}},
      {"read-only", attach(5, intl + NUL).bytes(), {Rule::read_only}, true},
      // Decided before the read-only check, as a message that cannot be queued.
      {"read-only and without a queue name", attach(46656, intl).bytes(), {Rule::unnamed_destination}, true},
      {"read-only with a control byte in the subject", attach(5, intl, local_attach, "A\x1B[2J").bytes(), {Rule::bad_subject}, true},
      {"directory not writable", attach(5, intl + NUL).bytes(), {Rule::directory_not_writable}, false, not_writable},
      {"read-only file system", attach(5, intl + NUL).bytes(), {Rule::read_only_file_system}, false, read_only_volume},
      {"another user's in a sticky directory", attach(5, intl + NUL).bytes(), {Rule::owned_by_another_user}, false,
       sticky, true},
      {"own file in a sticky directory", attach(5, intl + NUL).bytes(), {Rule::taken}, false, sticky},
      {"another user's in a plain directory", attach(5, intl + NUL).bytes(), {Rule::taken}, false, writable, true},
      {"a rule that keeps it before the delete is asked", attach(5, intl, local_bit).bytes(), {Rule::not_file_attach},
       true, not_writable},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.own(3, "2", "240", "9").text());
    dir.write("NETMAIL/1.MSG", c.bytes);
    if (c.read_only) ::chmod(dir.at("NETMAIL/1.MSG").c_str(), 0444);
    if (c.another_users && ::chown(dir.at("NETMAIL/1.MSG").c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
      ADD_FAILURE() << c.name << ": cannot give the file to another user";
      continue;
    }
    auto platform = make_system_platform({}, dir.path().string());
    const Settings settings = read_settings(*platform);
    MessageRow row;
    Verdict verdict = examine_stored_message(*platform, settings, c.netmail, "NETMAIL\\1.MSG", row);
    EXPECT_EQ(verdict.rule, c.expected.rule) << c.name;
    EXPECT_EQ(verdict.line, c.expected.line) << c.name;
    EXPECT_EQ(verdict.length, c.expected.length) << c.name;
    EXPECT_EQ(verdict.entry, c.expected.entry) << c.name;
    EXPECT_EQ(dir.read("NETMAIL/1.MSG"), c.bytes) << c.name << ": examining changes nothing";
  }
}

TEST(ExamineStoredMessage, AMessageGoneSinceTheSearchIsPassedOver) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  auto platform = make_system_platform({}, dir.path().string());
  const Settings settings = read_settings(*platform);
  MessageRow row;
  EXPECT_EQ(examine_stored_message(*platform, settings, writable, "NETMAIL\\1.MSG", row).rule, Rule::gone);
}

// A message that cannot be opened or read is kept with the reason, and a
// taken one carries what its file was as read.
TEST(ExamineStoredMessage, UnreadableMessageNamesWhyAndATakenOneWhatItWas) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  const std::string bytes = attach(5, NUL).bytes();
  dir.write("NETMAIL/1.MSG", bytes);
  auto system = make_system_platform({}, dir.path().string());
  const Settings settings = read_settings(*system);
  struct Refusal {
    const char* call;
    int number;
  };
  for (Refusal refusal : {Refusal{"try_open_for_reading", failure::access_refused},
                          Refusal{"try_read_at", failure::device_io}}) {
    TestPlatform dry(*system);
    MessageRow row;
    (void)examine_stored_message(dry, settings, writable, "NETMAIL\\1.MSG", row);
    std::size_t k = 1;
    while (k <= dry.call_count() && !dry.calls()[k - 1].starts_with(refusal.call)) ++k;
    ASSERT_LE(k, dry.call_count()) << refusal.call;
    TestPlatform platform(*system);
    platform.fail_call(k, refusal.number);
    Verdict verdict = examine_stored_message(platform, settings, writable, "NETMAIL\\1.MSG", row);
    EXPECT_EQ(verdict.rule, Rule::unreadable) << refusal.call;
    EXPECT_EQ(verdict.refusal, refusal.number) << refusal.call;
  }

  MessageRow row;
  ASSERT_EQ(examine_stored_message(*system, settings, writable, "NETMAIL\\1.MSG", row).rule, Rule::taken);
  struct stat st;
  ASSERT_EQ(::stat(dir.at("NETMAIL/1.MSG").c_str(), &st), 0);
  EXPECT_EQ(row.as_read.identity, (FileIdentity{static_cast<std::uint64_t>(st.st_dev), st.st_ino}));
  EXPECT_EQ(row.as_read.length, bytes.size());
  EXPECT_EQ(row.as_read.modified.ticks, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace zandrell::testing
