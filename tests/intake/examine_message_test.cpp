#include "intake/examine_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/read_settings.h"
#include "intake/queue_file_name.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/golded_messages.h"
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
  const std::string intl = control_line("INTL 2:240/5 2:240/1"), intl_46656 = control_line("INTL 2:240/46656 2:240/1");
  // A zone no number of 32 bits holds; a letter after a short first line,
  // which only the letter rule sees.
  const std::string far_zone = control_line("INTL 9D9999:240/5 2:240/1"), letter = "\r\nHello there\r\n";
  const Case cases[] = {
      {"taken", attach(5, intl + NUL).bytes(), {Rule::taken}},
      {"too short", std::string(187, 'x'), {Rule::bad_length, 0, 187}},
      {"one byte short of a header", attach(5, "").bytes().substr(0, 189), {Rule::bad_length, 0, 189}},
      {"GoldED+ via a zone gate", golded_zone_gate_attach().bytes(), {Rule::taken}},
      {"GoldED+ with its template", golded_attach_with_template().bytes(), {Rule::body_not_empty, 5, 13}},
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
      {"node without a queue name", attach(46656, intl_46656).bytes(), {Rule::unnamed_destination}},
      {"read-only", attach(5, intl + NUL).bytes(), {Rule::read_only}, true},
      // Decided before the read-only check, as a message that cannot be queued.
      {"read-only and without a queue name", attach(46656, intl_46656).bytes(), {Rule::unnamed_destination}, true},
      {"read-only with a control byte in the subject", attach(5, intl, local_attach, "A\x1B[2J").bytes(), {Rule::bad_subject}, true},
      // The verdicts in one order: the rules that leave a message silently,
      // then a control byte in the subject, then the destination, then the
      // delete.
      {"a letter and a zone beyond 32 bits", attach(5, far_zone + letter + NUL).bytes(), {Rule::body_not_empty, 3, 12}},
      {"a letter and a point beyond 32 bits",
       attach(1, control_line("INTL 2:240/1 2:240/9") + control_line("TOPT 12345678901") + letter + NUL).bytes(),
       {Rule::body_not_empty, 4, 12}},
      {"a letter and a destination without a queue name", attach(46656, intl_46656 + letter + NUL).bytes(),
       {Rule::body_not_empty, 3, 12}},
      {"a point of another node and a zone beyond 32 bits", attach(5, far_zone + control_line("TOPT 2") + NUL).bytes(),
       {Rule::point_of_other_node}},
      {"a control byte in the subject and a zone beyond 32 bits",
       attach(5, far_zone + NUL, local_attach, "C:\\A.ZIP\x1B[2J").bytes(), {Rule::bad_subject}},
      {"a control byte in the subject and a destination without a queue name",
       attach(46656, intl_46656 + NUL, local_attach, "C:\\A.ZIP\r").bytes(), {Rule::bad_subject}},
      {"read-only and a zone beyond 32 bits", attach(5, far_zone + NUL).bytes(), {Rule::number_too_large}, true},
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

// A zone gate's message is queued for the addressee its INTL line names,
// and only such a message.
TEST(ExamineStoredMessage, AZoneGatesMessageGoesToItsDestination) {
  struct Destination {
    const char* name;
    std::string bytes;
    std::uint16_t zone, net, node;
    const char* queue_name;
  };
  StoredMessageBuilder direct = golded_zone_gate_attach().to_node(633, 280);
  StoredMessageBuilder with_point = golded_zone_gate_attach();
  with_point.with_text(golded_kludges("INTL 3:633/280.4 2:240/1") + NUL);
  const Destination cases[] = {
      {"GoldED+ via the zone gate 2:2/3", golded_zone_gate_attach().bytes(), 3, 633, 280, "Q-0030HL.07S"},
      {"sent directly", direct.bytes(), 3, 633, 280, "Q-0030HL.07S"},
      {"an INTL address not written Z:N/F", with_point.bytes(), 3, 2, 3, "Q-003002.003"},
  };
  for (const Destination& c : cases) {
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    dir.write("NETMAIL/1.MSG", c.bytes);
    auto platform = make_system_platform({}, dir.path().string());
    MessageRow row;
    ASSERT_EQ(examine_stored_message(*platform, read_settings(*platform), writable, "NETMAIL\\1.MSG", row).rule,
              Rule::taken)
        << c.name;
    EXPECT_EQ(row.dest_zone, c.zone) << c.name;
    EXPECT_EQ(row.dest_net, c.net) << c.name;
    EXPECT_EQ(row.dest_node, c.node) << c.name;
    EXPECT_EQ(row.dest_point, 0) << c.name;
    EXPECT_EQ(queue_file_name(row), c.queue_name) << c.name;
  }
}

// A name the search listed that holds a "\\" (a POSIX name may) would be a
// path into a subdirectory, or out of the netmail directory: such a message
// is never opened.
TEST(ExamineListedMessage, ANameThatIsNoFileNameIsNeverOpened) {
  ScratchDirectory dir;
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.write("NETMAIL/14/X.MSG", attach(5, control_line("INTL 2:240/5 2:240/1") + NUL).bytes());
  dir.write("NETMAIL/1.MSG", attach(5, control_line("INTL 2:240/5 2:240/1") + NUL).bytes());
  auto system = make_system_platform({}, dir.path().string());
  const Settings settings = read_settings(*system);
  for (const char* name : {"14\\X.MSG", "14/X.MSG", "A\\..\\1.MSG"}) {
    TestPlatform platform(*system);
    MessageRow row;
    EXPECT_EQ(examine_listed_message(platform, settings, writable, name, row).rule, Rule::name_not_a_file_name) << name;
    EXPECT_EQ(platform.call_count(), 0u) << name;
  }
  TestPlatform platform(*system);
  MessageRow row;
  EXPECT_EQ(examine_listed_message(platform, settings, writable, "1.MSG", row).rule, Rule::taken);
  ASSERT_GE(platform.call_count(), 1u);
  EXPECT_EQ(platform.calls().front(), "try_open_for_reading NETMAIL\\1.MSG");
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
