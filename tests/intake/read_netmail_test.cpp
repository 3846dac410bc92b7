#include "intake/read_netmail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "config/read_settings.h"
#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_platform.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

const std::string CR = "\r", LF = "\n", NUL(1, '\0');
const std::string stamp = "12-20-26 12:00:00 ";  // the test platform's fixed clock

StoredMessageBuilder attach(std::string subject, std::uint16_t node = 5) {
  StoredMessageBuilder message;
  message.with_subject(subject).to_node(240, node).with_text(CR + LF + NUL);
  return message;
}

class ReadNetmail : public ::testing::Test, public ScratchPlatform {
 protected:
  void put(const std::string& name, const StoredMessageBuilder& message) {
    dir.write("NETMAIL/" + name, message.bytes());
  }
  // The reading pass over the stored messages of NETMAIL, as a run lists them.
  MessageTable read(Platform& on) {
    dir.write("ZANDRELL.CFG", config.text());
    const Settings settings = read_settings(on);
    ActivityLog log(on, "12-20-26 ");
    return read_netmail(on, settings, log, find_stored_messages(on, settings.netmail_dir));
  }
  MessageTable read() { return read(platform); }

  static std::vector<std::string> subjects(const MessageTable& table) {
    std::vector<std::string> taken;
    for (std::size_t r = 1; r <= table.taken_count(); ++r) taken.emplace_back(table.row(r).attach_names);
    return taken;
  }

  ConfigurationBuilder config;
};

TEST_F(ReadNetmail, SkippedMessageGivesItsRowBack) {
  put("1.MSG", attach("a.zip"));
  // Skipped after its zone and point were written: addressed to the main
  // address without a TOPT line.
  put("2.MSG", attach("b.zip", 1).with_text(control_line("INTL 2:240/1 2:240/1") + control_line("FLAGS IMM") + NUL));
  put("3.MSG", attach("c.zip", 7).with_attributes(local_attach | crash_bit));
  auto before = dir.snapshot();

  MessageTable table = read();
  ASSERT_EQ(table.taken_count(), 2u);
  EXPECT_EQ(subjects(table), (std::vector<std::string>{"A.ZIP", "C.ZIP"}));
  const TakenMessage& c = table.row(2);
  EXPECT_EQ(table.path_of(2), "NETMAIL\\3.MSG");
  EXPECT_EQ(c.dest_node, 7);
  EXPECT_EQ(c.dest_net, 240);
  EXPECT_EQ(c.dest_zone, 2);
  EXPECT_EQ(c.dest_point, 0);
  EXPECT_EQ(c.immediate, 0);
  EXPECT_EQ(c.attributes, local_attach | crash_bit);

  // Taken or not, every message is still there: deletion waits for the queue.
  EXPECT_EQ(dir.names("NETMAIL"), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.read(name), bytes) << name;
  for (const std::string& call : platform.calls()) EXPECT_EQ(call.find("remove_file"), std::string::npos) << call;
}

TEST_F(ReadNetmail, SelectsLocalUnsentFileAttachesWithEmptyBodies) {
  put("1.MSG", attach("taken.1"));
  put("2.MSG", attach("sent").with_attributes(local_attach | sent_bit));
  put("3.MSG", attach("not.attach").with_attributes(local_bit));
  put("4.MSG", attach("non.local").with_attributes(file_attached_bit));
  put("5.MSG", attach("four.bytes").with_text(CR + LF + "X" + NUL));
  put("6.MSG", attach("taken.6").with_text(""));
  // Without control lines the own addresses are not compared.
  put("7.MSG", attach("taken.7", 1));
  // A 0x01 byte in the body makes it a message with control lines, whose
  // last line is then short enough; the line before holds a letter all the
  // same, so the message stays.
  put("8.MSG", attach("body.8").with_text("HELLO\x01" + CR));
  // Lower-case keywords: FLAGS imm, and a Via line after a short body line.
  put("9.MSG", attach("taken.9").with_text(control_line("flags imm") + "abcd" + CR + control_line("Via 2:240/1") + NUL));
  put("10.MSG", attach("body").with_text(control_line("INTL 2:240/5 2:240/1") + "Hello, here is the file." + CR + NUL));

  MessageTable table = read();
  EXPECT_EQ(subjects(table), (std::vector<std::string>{"TAKEN.1", "TAKEN.6", "TAKEN.7", "TAKEN.9"}));
  EXPECT_EQ(table.row(4).immediate, 1);

  config.include_non_local = "Y";
  table = read();
  EXPECT_EQ(subjects(table), (std::vector<std::string>{"TAKEN.1", "NON.LOCAL", "TAKEN.6", "TAKEN.7", "TAKEN.9"}));
}

TEST_F(ReadNetmail, ReportsReadingAfterTheSearch) {
  put("1.MSG", attach("a.zip"));
  read();
  const auto& calls = platform.calls();
  auto at = [&](std::string_view prefix) {
    return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }) - calls.begin();
  };
  EXPECT_LT(at("list_files NETMAIL\\*.MSG"), at("append_at_end ZANDRELL.LOG"));
  EXPECT_LT(at("append_at_end ZANDRELL.LOG"), at("try_open_for_reading NETMAIL\\1.MSG"));
  EXPECT_EQ(platform.screen(), stamp + "Reading Netmail Messages\n");
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), stamp + "Reading Netmail Messages\r\n");
}

TEST_F(ReadNetmail, MessagesItCannotHandleStayAndAreReported) {
  config.netmail_dir = "netmail\\";
  dir.write("NETMAIL/1.msg", std::string(100, 'x'));
  put("2.msg", attach("read.only"));
  std::filesystem::permissions(dir.at("NETMAIL/2.msg"), std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
  put("3.msg", attach("huge.point", 1).with_text(control_line("TOPT 12345678901") + NUL));
  put("4.msg", attach("fine.zip"));
  // Read-only, but skipped anyway: no error.
  put("5.msg", attach("sent").with_attributes(local_attach | sent_bit));
  std::filesystem::permissions(dir.at("NETMAIL/5.msg"), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  put("6.msg", attach("a.zip" + CR + LF + "N T C:\\X X K"));
  put("7.msg", attach("far.zip").with_text(control_line("INTL 50000:240/5 2:240/1") + NUL));
  // A control byte in a subject that is skipped anyway: no error.
  put("8.msg", attach("a.zip\x1A").with_attributes(local_attach | sent_bit));
  // A zone beyond 32 bits: a letter keeps the message silently; a control
  // byte in the subject is said first.
  const std::string far_zone = control_line("INTL 9D9999:240/5 2:240/1");
  put("9.msg", attach("letter.zip").with_text(far_zone + CR + LF + "Hello there" + CR + LF + NUL));
  put("10.msg", attach("a.zip\x1B[2J").with_text(far_zone + NUL));
  auto before = dir.snapshot();

  MessageTable table = read();
  EXPECT_EQ(subjects(table), std::vector<std::string>{"FINE.ZIP"});
  // In reading order, each as its message is read.
  const std::string lines[] = {"Reading Netmail Messages", "ERROR.  BAD MESSAGE NETMAIL\\1.MSG",
                               "ERROR.  CANNOT DELETE NETMAIL\\2.MSG", "ERROR.  CANNOT QUEUE NETMAIL\\3.MSG",
                               "ERROR.  BAD MESSAGE NETMAIL\\6.MSG", "ERROR.  CANNOT QUEUE NETMAIL\\7.MSG",
                               "ERROR.  BAD MESSAGE NETMAIL\\10.MSG"};
  std::string screen, log;
  for (const std::string& line : lines) screen += stamp + line + "\n", log += stamp + line + "\r\n";
  EXPECT_EQ(platform.screen(), screen);
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), log);
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.read(name), bytes) << name;
}

// A file shorter than its 190-byte header stays, whatever of the header it
// holds; a whole header is read.
TEST_F(ReadNetmail, AFileShorterThanItsHeaderStays) {
  const std::string whole = attach("a.zip").with_text("").bytes() + NUL;
  const std::size_t lengths[] = {0, 1, 187, 188, 189, 190, 191};
  std::string log;
  for (std::size_t length : lengths) {
    dir.write("NETMAIL/" + std::to_string(length) + ".MSG", whole.substr(0, length));
    if (length < 190) log += stamp + "ERROR.  BAD MESSAGE NETMAIL\\" + std::to_string(length) + ".MSG\r\n";
  }
  auto before = dir.snapshot();
  MessageTable table = read();
  ASSERT_EQ(table.taken_count(), 2u);
  EXPECT_EQ(table.path_of(1), "NETMAIL\\190.MSG");
  EXPECT_EQ(table.path_of(2), "NETMAIL\\191.MSG");
  EXPECT_EQ(dir.read("ZANDRELL.LOG"), stamp + "Reading Netmail Messages\r\n" + log);
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.read(name), bytes) << name;
}

TEST_F(ReadNetmail, ReadsTheListedMessagesInTheirOrderAndNoOthers) {
  for (std::string name : {"1.MSG", "2.MSG", "3.MSG", "4.MSG"}) put(name, attach(name));
  dir.write("ZANDRELL.CFG", config.text());
  const Settings settings = read_settings(platform);
  ActivityLog log(platform, "12-20-26 ");
  MessageTable table = read_netmail(platform, settings, log, {"3.MSG", "1.MSG"});
  EXPECT_EQ(subjects(table), (std::vector<std::string>{"3.MSG", "1.MSG"}));
  for (const std::string& call : platform.calls()) {
    EXPECT_FALSE(call.starts_with("find_files")) << call;
    EXPECT_EQ(call.find("NETMAIL\\2.MSG"), std::string::npos) << call;
    EXPECT_EQ(call.find("NETMAIL\\4.MSG"), std::string::npos) << call;
  }
}

// A message that cannot be opened (another user's, mode 600) or read (a
// bad spot of the disk) stays, reported, and the others are taken.
TEST_F(ReadNetmail, UnreadableMessageStaysAndTheOthersAreTaken) {
  struct Refusal {
    std::string call;
    int number;
  };
  for (const Refusal& refusal : {Refusal{"try_open_for_reading NETMAIL\\2.MSG", failure::access_refused},
                                 Refusal{"try_read_at NETMAIL\\2.MSG", failure::device_io}}) {
    SCOPED_TRACE(refusal.call);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    dir.write("ZANDRELL.CFG", config.text());
    dir.make_directory("QUEUE");
    for (std::string name : {"1", "2", "3"}) put(name + ".MSG", attach(name + ".zip"));
    const std::string message_2 = dir.read("NETMAIL/2.MSG");
    // A whole run first, to find the call that refuses.
    std::size_t k = 0;
    {
      TestPlatform probe(*system);
      ASSERT_EQ(run_program(probe, {}), RunResult::work_done);
      auto at = std::find(probe.calls().begin(), probe.calls().end(), refusal.call);
      ASSERT_NE(at, probe.calls().end());
      k = static_cast<std::size_t>(at - probe.calls().begin()) + 1;
    }
    std::filesystem::remove_all(dir.path() / "QUEUE");
    std::filesystem::remove(dir.at("ZANDRELL.LOG"));
    dir.make_directory("QUEUE");
    for (std::string name : {"1", "2", "3"}) put(name + ".MSG", attach(name + ".zip"));

    TestPlatform run(*system);
    run.fail_call(k, refusal.number);
    EXPECT_EQ(run_program(run, {}), RunResult::work_done) << run.screen();
    EXPECT_NE(dir.read("ZANDRELL.LOG").find(stamp + "ERROR.  BAD MESSAGE NETMAIL\\2.MSG\r\n"), std::string::npos);
    EXPECT_EQ(dir.names("NETMAIL"), std::vector<std::string>{"2.MSG"});
    EXPECT_EQ(dir.read("NETMAIL/2.MSG"), message_2);
    EXPECT_EQ(dir.read("QUEUE/Q-00206O.005"), "N T 1.ZIP 1.ZIP K\r\nN T 3.ZIP 3.ZIP K\r\n");
  }
}

// The system's files, with one file removed right after every search, as
// another program might.
class VanishingFile final : public Platform {
 public:
  enum When { after_search };
  VanishingFile(Platform& files, std::string name, std::filesystem::path victim, When when)
      : files_(files), name_(std::move(name)), victim_(std::move(victim)), when_(when) {}
  std::vector<std::string> find_files(std::string_view pattern, Place place) override {
    std::vector<std::string> names = files_.find_files(pattern, place);
    if (when_ == after_search) std::filesystem::remove(victim_);
    return names;
  }
  bool directory_exists(std::string_view d) override { return files_.directory_exists(d); }
  SystemFacts system_facts() override { return files_.system_facts(); }
  std::string command_tail() override { return files_.command_tail(); }
  void clear_screen() override {}
  void write_screen(std::string_view) override {}
  void end_screen_line() override {}
  void start_screen_line() override {}
  void beep() override {}
  ClockReading now() override { return {}; }
  std::int64_t steady_milliseconds() override { return 0; }
  void pause(int) override {}
  void flush_directory(std::string_view d, Place place) override { files_.flush_directory(d, place); }
  std::unique_ptr<File> open_for_reading(std::string_view p, Place place) override { return files_.open_for_reading(p, place); }
  std::unique_ptr<File> open_for_update(std::string_view p, Place place) override { return files_.open_for_update(p, place); }
  std::unique_ptr<File> create_file(std::string_view p, Place place) override { return files_.create_file(p, place); }
  void rename_file(std::string_view f, std::string_view t, Place place) override { files_.rename_file(f, t, place); }
  std::unique_ptr<File> create_new_file(std::string_view p, Place place) override { return files_.create_new_file(p, place); }
  void rename_file_to_new_name(std::string_view f, std::string_view t, Place place) override {
    files_.rename_file_to_new_name(f, t, place);
  }
  RemoveOutcome remove_file(std::string_view p) override { return files_.remove_file(p); }
  AttachedSource open_attached_source(std::string_view p) override { return files_.open_attached_source(p); }
  std::unique_ptr<File> create_exclusive(std::string_view p, std::uint32_t m, Place place) override {
    return files_.create_exclusive(p, m, place);
  }
  std::optional<std::uint32_t> permissions_of(std::string_view p, Place place) override {
    return files_.permissions_of(p, place);
  }
  std::unique_ptr<File> open_own_file(std::string_view p, bool u, Place place) override {
    return files_.open_own_file(p, u, place);
  }
  std::optional<FileIdentity> identity_at(std::string_view p, Place place) override { return files_.identity_at(p, place); }
  std::size_t files_left_to_open() override { return files_.files_left_to_open(); }
  OpenAttempt try_open_for_reading(std::string_view p, Place place) override { return files_.try_open_for_reading(p, place); }
  OpenAttempt try_open_for_update(std::string_view p, Place place) override { return files_.try_open_for_update(p, place); }
  RemoveOutcome remove_file_as_read(std::string_view p, const FileFacts& f) override { return files_.remove_file_as_read(p, f); }
  std::vector<std::string> list_files(std::string_view pattern, Place place) override {
    std::vector<std::string> names = files_.list_files(pattern, place);
    if (when_ == after_search) std::filesystem::remove(victim_);
    return names;
  }
  DirectoryAccess directory_access(std::string_view d) override { return files_.directory_access(d); }
  LockAttempt lock_run(std::string_view p, Place place) override { return files_.lock_run(p, place); }
  WriteAccess write_access(std::string_view p) override { return files_.write_access(p); }
  LockAttempt lock_directory(std::string_view d, Place place) override { return files_.lock_directory(d, place); }
  void flush_files(std::span<FileToFlush> f) override { files_.flush_files(f); }
  void remove_files_as_read(std::span<FileToRemove> f) override { files_.remove_files_as_read(f); }

 private:
  Platform& files_;
  std::string name_;
  std::filesystem::path victim_;
  When when_;
};

// A message removed once it has been read whole is taken all the same: its
// entries are written, and its delete finds nothing to delete.
TEST_F(ReadNetmail, MessageGoneMeanwhileIsPassedOver) {
  for (auto when : {VanishingFile::after_search}) {
    for (std::string name : {"1.MSG", "2.MSG", "3.MSG"}) put(name, attach(name));
    VanishingFile vanishing(*system, "NETMAIL\\2.MSG", dir.at("NETMAIL/2.MSG"), when);
    MessageTable table = read(vanishing);
    EXPECT_EQ(subjects(table), (std::vector<std::string>{"1.MSG", "3.MSG"})) << when;
    EXPECT_EQ(dir.read("ZANDRELL.LOG").find("ERROR"), std::string::npos) << when;
  }
}

}  // namespace
}  // namespace zandrell::testing
