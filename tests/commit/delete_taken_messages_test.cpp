/*
 * Runs delete_taken_messages on real files in a scratch directory. For each case a message is
 * stored and examined, which fills the row with the file's state as read; then the case changes
 * the file or leaves it, the delete runs with that row, and the file and the log are checked.
 */
#include "commit/delete_taken_messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "config/read_settings.h"
#include "intake/examine_message.h"
#include "platform/system_platform.h"
#include "support/configuration_builder.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

// Only the file that was read is deleted: a message rewritten, grown or
// replaced between its reading and its delete (an editor, the mail
// processor) stays as it is now, reported, and nothing in it is lost.
TEST(DeleteTakenMessages, DeletesOnlyTheFileAsItWasRead) {
  const std::string as_read =
      StoredMessageBuilder{}.with_subject("C:\\OUT\\A.ZIP").to_node(240, 5).with_text(std::string(1, '\0')).bytes();
  std::string edited = as_read;
  // The two 36-byte names of a *.MSG header come first, so offset 72 is the first byte of the
  // subject: "C:\OUT\A.ZIP" becomes "D:\OUT\A.ZIP".
  edited[72] = 'D';  // the same length, another subject
  struct Case {
    const char* name;
    std::function<void(const ScratchDirectory&)> meanwhile;  // done between the reading and the delete
    bool stays;
    std::string bytes_after;  // when it stays
  };
  const Case cases[] = {
      {"untouched", [](const ScratchDirectory&) {}, false, ""},
      {"rewritten in place, same length",
       [&](const ScratchDirectory& d) {
         // The length stays the same, so the time is set one second past the one read to make the
         // change visible.
         auto time = fs::last_write_time(d.at("NETMAIL/1.MSG"));
         d.write("NETMAIL/1.MSG", edited);
         fs::last_write_time(d.at("NETMAIL/1.MSG"), time + std::chrono::seconds(1));
       },
       true, edited},
      {"grown", [&](const ScratchDirectory& d) { d.write("NETMAIL/1.MSG", as_read + "more"); }, true,
       as_read + "more"},
      {"replaced by another file with the same bytes and time",
       [&](const ScratchDirectory& d) {
         auto time = fs::last_write_time(d.at("NETMAIL/1.MSG"));
         // Written while 1.MSG still exists, the new file cannot share its identity; with name,
         // bytes and time alike after the rename, identity is what tells them apart.
         d.write("NETMAIL/NEW.TMP", as_read);
         fs::last_write_time(d.at("NETMAIL/NEW.TMP"), time);
         fs::rename(d.at("NETMAIL/NEW.TMP"), d.at("NETMAIL/1.MSG"));
       },
       true, as_read},
      {"removed", [](const ScratchDirectory& d) { fs::remove(d.at("NETMAIL/1.MSG")); }, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
    dir.write("NETMAIL/1.MSG", as_read);
    // An hour back, so that a file written by the case gets a clearly different time even where
    // file times are coarse.
    fs::last_write_time(dir.at("NETMAIL/1.MSG"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto platform = make_system_platform({}, dir.path().string());
    const Settings settings = read_settings(*platform);
    MessageRow row;
    ASSERT_EQ(examine_stored_message(*platform, settings, platform->directory_access("NETMAIL\\"), "NETMAIL\\1.MSG",
                                     row).rule,
              Rule::taken);

    c.meanwhile(dir);
    {
      // The block ends the log's life before ZANDRELL.LOG is read below.
      ActivityLog log(*platform, "12-20-26 ");
      // Points into row, which therefore has to outlive the call and keep the state from before
      // the change.
      const MessageToDelete message{"NETMAIL\\", "1.MSG", &row.as_read, row.attributes};
      (void)delete_taken_messages(*platform, log, std::span(&message, 1), DeletingRun::committing);
    }
    const std::string log = dir.read("ZANDRELL.LOG");
    EXPECT_EQ(dir.exists("NETMAIL/1.MSG"), c.stays);
    if (c.stays) {
      EXPECT_EQ(dir.read("NETMAIL/1.MSG"), c.bytes_after);
      EXPECT_NE(log.find(" ERROR.  CANNOT DELETE NETMAIL\\1.MSG, changed since it was read\r\n"), std::string::npos) << log;
    } else {
      // Covers the message deleted here and the one already gone: neither is an error to log.
      EXPECT_EQ(log, "");
    }
  }
}

}  // namespace
}  // namespace zandrell::testing
