#include "queue/attached_file_copy.h"
#include "queue/copy_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/scratch_platform.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

// Bytes that are not all alike, with NUL, CR, LF and 0x1A among them.
std::string varied_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::uint32_t x = 12345;
  for (char& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 23);
  }
  return bytes;
}

// One copy's world: a scratch directory with TICIN and TICOUT, the test
// platform over it and the log.
struct TicDirectories : ScratchPlatform {
  ActivityLog log{platform, "12-20-26 "};
  fs::file_time_type source_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400) +
                                   std::chrono::nanoseconds(123456789);

  TicDirectories() {
    dir.make_directory("TICIN");
    dir.make_directory("TICOUT");
  }
  void source(std::string_view relative, std::string_view bytes) {
    dir.write(relative, bytes);
    fs::last_write_time(dir.at(relative), source_time);
  }
  CopyOutcome copy(std::string_view name, std::string_view source_dir = "TICIN\\",
                   std::string_view target_dir = "TICOUT\\") {
    AttachTargetDirectory target(platform, std::string(target_dir));
    CopyBatch copies(platform, log, target, platform.files_left_to_open());
    CopyOutcome outcome = copies.copy(name, source_dir);
    copies.finish();
    return outcome;
  }
  fs::file_time_type time_of(std::string_view relative) const { return fs::last_write_time(dir.at(relative)); }
  std::size_t calls_named(std::string_view call) const {
    return static_cast<std::size_t>(std::count(platform.calls().begin(), platform.calls().end(), call));
  }
  // Every file but the log, with its bytes.
  std::vector<std::pair<std::string, std::string>> files() const {
    auto all = dir.snapshot();
    std::erase_if(all, [](const auto& f) { return f.first == "ZANDRELL.LOG"; });
    return all;
  }
};

std::size_t index_of(const std::vector<std::string>& calls, std::string_view call) {
  auto it = std::find(calls.begin(), calls.end(), call);
  return it == calls.end() ? calls.size() : static_cast<std::size_t>(it - calls.begin());
}

TEST(CopyAttachedFile, CopyEqualsSourceWithItsTimeInPiecesOfAtMost32750Bytes) {
  for (std::size_t size : {0u, 1u, 32749u, 32750u, 32751u, 65500u, 65501u, 100000u}) {
    SCOPED_TRACE("source of " + std::to_string(size) + " bytes");
    TicDirectories dirs;
    std::string bytes = varied_bytes(size);
    dirs.source("TICIN/AB12CD34.TIC", bytes);
    EXPECT_EQ(dirs.copy("AB12CD34.TIC"), CopyOutcome::copied);
    EXPECT_EQ(dirs.dir.read("TICOUT/AB12CD34.TIC"), bytes);
    EXPECT_EQ(dirs.time_of("TICOUT/AB12CD34.TIC"), dirs.source_time);
    EXPECT_EQ(dirs.dir.read("TICIN/AB12CD34.TIC"), bytes);
    EXPECT_EQ(dirs.time_of("TICIN/AB12CD34.TIC"), dirs.source_time);
    EXPECT_EQ(dirs.dir.names("TICOUT"), std::vector<std::string>{"AB12CD34.TIC"});
    EXPECT_GE(dirs.calls_named("read_at TICIN\\AB12CD34.TIC"), (size + 32749) / 32750);
    EXPECT_EQ(dirs.platform.beeps(), 0);
    EXPECT_EQ(dirs.platform.screen(), "");
  }
}

TEST(CopyAttachedFile, MissingSourceBeepsReportsTheUpperCasedPathAndCreatesNothing) {
  struct Case {
    const char* name;
    const char* source_dir;
    const char* file_name;
    const char* line;
  };
  const Case cases[] = {
      {"absent", "TICIN\\", "AB12CD34.TIC", "ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC"},
      {"settings in lower case", "ticin\\", "ab12cd34.tic", "ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC"},
      {"directory without its backslash", "TICIN", "EF12CD34.TIC", "ERROR.  CANNOT LOCATE TICINEF12CD34.TIC"},
      {"hidden source", "TICIN\\", ".HIDDEN.TIC", "ERROR.  CANNOT LOCATE TICIN\\.HIDDEN.TIC"},
      {"directory of that name", "TICIN\\", "SUB.TIC", "ERROR.  CANNOT LOCATE TICIN\\SUB.TIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicDirectories dirs;
    dirs.source("TICIN/EF12CD34.TIC", "present");
    dirs.source("TICIN/.HIDDEN.TIC", "hidden");
    dirs.dir.make_directory("TICIN/SUB.TIC");
    auto before = dirs.files();
    EXPECT_EQ(dirs.copy(c.file_name, c.source_dir), CopyOutcome::not_found);
    EXPECT_EQ(dirs.platform.beeps(), 1);
    EXPECT_EQ(dirs.platform.screen(), "<BEEP>12-20-26 12:00:00 " + std::string(c.line) + "\n");
    EXPECT_EQ(dirs.dir.read("ZANDRELL.LOG"), "12-20-26 12:00:00 " + std::string(c.line) + "\r\n");
    EXPECT_EQ(dirs.files(), before);
    EXPECT_EQ(dirs.dir.names("TICOUT"), std::vector<std::string>{});
  }
}

TEST(CopyAttachedFile, NameThatCouldReachAnotherFileIsNeverSearchedAndCountsAsNotFound) {
  // Each name has a file that a wildcard search, a climb out of the source
  // directory, a root, a drive or a subdirectory would reach.
  const char* names[] = {"*.TIC",   "AB?.TIC", "..\\X.TIC", "../X.TIC", "DEEP\\..\\..\\X.TIC", "\\TICIN\\AB.TIC",
                         "/X.TIC",  "C:X.TIC", "C:\\X.TIC", "DEEP\\X.TIC", "DEEP/X.TIC"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TicDirectories dirs;
    dirs.source("X.TIC", "outside");
    dirs.source("TICIN/AB.TIC", "ab");
    dirs.source("TICIN/ABC.TIC", "abc");
    dirs.source("TICIN/X.TIC", "x");
    dirs.source("TICIN/C:X.TIC", "drive");
    dirs.source("TICIN/DEEP/X.TIC", "below");
    dirs.dir.make_directory("OUT/SUB/DEEP");
    auto before = dirs.files();
    std::size_t calls_before = dirs.platform.call_count();
    EXPECT_EQ(dirs.copy(name, "TICIN\\", "OUT\\SUB\\"), CopyOutcome::not_found);
    EXPECT_EQ(dirs.platform.beeps(), 1);
    std::string path = "TICIN\\" + std::string(name);
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char ch) { return std::toupper(ch); });
    EXPECT_EQ(dirs.platform.screen(), "<BEEP>12-20-26 12:00:00 ERROR.  CANNOT LOCATE " + path + "\n");
    EXPECT_EQ(dirs.files(), before);
    // Nothing but the log line (appended at its end, unlooked) was asked
    // of the system.
    ASSERT_EQ(dirs.platform.call_count(), calls_before + 1);
    EXPECT_EQ(dirs.platform.calls().back(), "append_at_end ZANDRELL.LOG");
  }
}

TEST(CopyAttachedFile, ReadOnlySourceIsCopiedAndStaysAsItWas) {
  TicDirectories dirs;
  dirs.source("TICIN/AB12CD34.TIC", "read only");
  fs::permissions(dirs.dir.at("TICIN/AB12CD34.TIC"), fs::perms::owner_write | fs::perms::group_write |
                                                              fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(dirs.copy("AB12CD34.TIC"), CopyOutcome::copied);
  EXPECT_EQ(dirs.dir.read("TICOUT/AB12CD34.TIC"), "read only");
  EXPECT_EQ(dirs.time_of("TICOUT/AB12CD34.TIC"), dirs.source_time);
  EXPECT_EQ(dirs.time_of("TICIN/AB12CD34.TIC"), dirs.source_time);
  EXPECT_EQ(fs::status(dirs.dir.at("TICIN/AB12CD34.TIC")).permissions() & fs::perms::owner_write,
            fs::perms::none);
}

TEST(CopyAttachedFile, OldTargetIsReplacedWholeWhateverTheLetterCaseOfEither) {
  struct Case {
    const char* name;
    const char* source;
    const char* old_target;
  };
  const Case cases[] = {
      {"longer old target", "TICIN/AB12CD34.TIC", "TICOUT/AB12CD34.TIC"},
      {"source and old target stored in lower case", "TICIN/ab12cd34.tic", "TICOUT/ab12cd34.tic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicDirectories dirs;
    dirs.source(c.source, "NEW");
    dirs.dir.write(c.old_target, std::string(5000, 'o'));
    EXPECT_EQ(dirs.copy("AB12CD34.TIC"), CopyOutcome::copied);
    ASSERT_EQ(dirs.dir.names("TICOUT").size(), 1u);
    std::string target = "TICOUT/" + dirs.dir.names("TICOUT")[0];
    EXPECT_EQ(dirs.dir.read(target), "NEW");
    EXPECT_EQ(dirs.time_of(target), dirs.source_time);
  }
}

TEST(CopyAttachedFile, CopyIsCompleteTimedAndFlushedBeforeItTakesTheTargetName) {
  TicDirectories dirs;
  dirs.source("TICIN/AB12CD34.TIC", varied_bytes(40000));
  dirs.dir.write("TICOUT/AB12CD34.TIC", "old");
  ASSERT_EQ(dirs.copy("AB12CD34.TIC"), CopyOutcome::copied);
  const std::vector<std::string>& calls = dirs.platform.calls();
  // The copy is written under another name and then takes the target's.
  auto renamed = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.starts_with("rename_file TICOUT\\") && c.ends_with(" TICOUT\\AB12CD34.TIC");
  });
  ASSERT_NE(renamed, calls.end());
  std::size_t rename = static_cast<std::size_t>(renamed - calls.begin());
  std::string temporary = renamed->substr(12, renamed->size() - 12 - std::string(" TICOUT\\AB12CD34.TIC").size());
  ASSERT_NE(temporary, "TICOUT\\AB12CD34.TIC");
  std::size_t flush = index_of(calls, "flush_to_disk " + temporary);
  std::size_t time = index_of(calls, "set_modified_time " + temporary);
  EXPECT_LT(flush, rename);
  EXPECT_LT(time, rename);
  std::size_t last_write = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].starts_with("write_at TICOUT")) last_write = i;
  EXPECT_LT(last_write, flush);
  for (const std::string& call : calls) {
    EXPECT_NE(call, "write_at TICOUT\\AB12CD34.TIC") << "the target itself is never written";
    EXPECT_FALSE(call.starts_with("write_at TICIN") || call.starts_with("rename_file TICIN") ||
                 call.starts_with("remove_file TICIN"))
        << call;
  }
}

// Whichever call of a copy fails, the target is the old one or the whole
// copy, and no half-written file is left behind.
TEST(CopyAttachedFile, FailureAtAnyStepLeavesTheOldTargetIntactAndNoTemporaryFile) {
  const std::string bytes = varied_bytes(65501);
  std::size_t copy_calls = 0;
  {
    TicDirectories dry;
    dry.source("TICIN/AB12CD34.TIC", bytes);
    dry.dir.write("TICOUT/AB12CD34.TIC", "OLD TARGET");
    std::size_t before = dry.platform.call_count();
    ASSERT_EQ(dry.copy("AB12CD34.TIC"), CopyOutcome::copied);
    copy_calls = dry.platform.call_count() - before;
  }
  bool saw_failure = false, saw_no_date = false, saw_not_located = false, saw_undated = false;
  for (std::size_t k = 1; k <= copy_calls; ++k) {
    TicDirectories dirs;
    dirs.source("TICIN/AB12CD34.TIC", bytes);
    dirs.dir.write("TICOUT/AB12CD34.TIC", "OLD TARGET");
    std::size_t before = dirs.platform.call_count();
    dirs.platform.fail_call(k, failure::disk_full);
    std::optional<CopyOutcome> outcome;
    try {
      outcome = dirs.copy("AB12CD34.TIC");
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), failure::disk_full);
      saw_failure = true;
    }
    SCOPED_TRACE("failing call " + dirs.platform.calls()[before + k - 1]);
    EXPECT_EQ(dirs.dir.names("TICOUT"), std::vector<std::string>{"AB12CD34.TIC"});
    EXPECT_EQ(dirs.dir.read("TICOUT/AB12CD34.TIC"), outcome == CopyOutcome::copied ? bytes : "OLD TARGET");
    if (outcome == CopyOutcome::no_date) {
      saw_no_date = true;
      EXPECT_EQ(dirs.platform.screen(), "<BEEP>") << "a date that cannot be read only beeps";
    }
    if (outcome == CopyOutcome::not_found) {
      saw_not_located = true;
      EXPECT_EQ(dirs.platform.screen(), "<BEEP>12-20-26 12:00:00 ERROR.  CANNOT LOCATE TICIN\\AB12CD34.TIC\n")
          << "a source the system cannot look at is not found";
    }
    if (outcome == CopyOutcome::copied && dirs.platform.calls()[before + k - 1].starts_with("set_modified_time")) {
      saw_undated = true;
      EXPECT_EQ(dirs.platform.screen(), "<BEEP>12-20-26 12:00:00 ERROR.  CANNOT SET DATE TICOUT\\AB12CD34.TIC\n");
    }
    EXPECT_EQ(dirs.dir.read("TICIN/AB12CD34.TIC"), bytes);
  }
  EXPECT_TRUE(saw_failure);
  EXPECT_TRUE(saw_no_date);
  EXPECT_TRUE(saw_not_located);
  EXPECT_TRUE(saw_undated);
}

// A date the system refuses to give the copy: the copy is made and named
// all the same, and then a beep and a line say which copy lacks its date.
TEST(CopyAttachedFile, DateTheSystemRefusesIsReportedOnceTheCopyHasItsName) {
  TicDirectories dirs;
  dirs.source("TICIN/AB12CD34.TIC", "tic");
  std::size_t date_call = 0;
  {
    TicDirectories dry;
    dry.source("TICIN/AB12CD34.TIC", "tic");
    std::size_t before = dry.platform.call_count();
    ASSERT_EQ(dry.copy("AB12CD34.TIC", "TICIN\\", "ticout\\"), CopyOutcome::copied);
    date_call = index_of(dry.platform.calls(), "set_modified_time ticout\\AB12CD34.TIC.ZR$") - before + 1;
  }
  std::size_t before = dirs.platform.call_count();
  dirs.platform.fail_call(date_call, failure::internal);
  EXPECT_EQ(dirs.copy("AB12CD34.TIC", "TICIN\\", "ticout\\"), CopyOutcome::copied);
  ASSERT_EQ(dirs.platform.calls()[before + date_call - 1], "set_modified_time ticout\\AB12CD34.TIC.ZR$");
  EXPECT_EQ(dirs.dir.read("TICOUT/AB12CD34.TIC"), "tic");
  EXPECT_NE(dirs.time_of("TICOUT/AB12CD34.TIC"), dirs.source_time);
  EXPECT_EQ(dirs.platform.screen(), "<BEEP>12-20-26 12:00:00 ERROR.  CANNOT SET DATE TICOUT\\AB12CD34.TIC\n");
  EXPECT_EQ(dirs.dir.read("ZANDRELL.LOG"), "12-20-26 12:00:00 ERROR.  CANNOT SET DATE TICOUT\\AB12CD34.TIC\r\n");
  // The line comes once the copy has its name.
  const std::vector<std::string>& calls = dirs.platform.calls();
  EXPECT_LT(index_of(calls, "rename_file_to_new_name ticout\\AB12CD34.TIC.ZR$ ticout\\AB12CD34.TIC"),
            index_of(calls, "append_at_end ZANDRELL.LOG"));
}

// What holds the temporary name and cannot be removed (a read-only file, a
// directory) is never opened: the copy fails with failure 58 at its
// create, and the old target and the thing in the way stay as they were.
TEST(CopyAttachedFile, TemporaryNameThatCannotBeClearedFailsWithoutOpeningWhatIsThere) {
  struct Case {
    const char* name;
    bool directory;
  };
  for (const Case& c : {Case{"a read-only file", false}, Case{"a directory", true}}) {
    SCOPED_TRACE(c.name);
    TicDirectories dirs;
    dirs.source("TICIN/AB12CD34.TIC", "new");
    dirs.dir.write("TICOUT/AB12CD34.TIC", "old");
    if (c.directory) {
      dirs.dir.make_directory("TICOUT/AB12CD34.TIC.ZR$");
    } else {
      dirs.dir.write("TICOUT/AB12CD34.TIC.ZR$", "stale");
      fs::permissions(dirs.dir.at("TICOUT/AB12CD34.TIC.ZR$"), fs::perms::owner_read);
    }
    try {
      dirs.copy("AB12CD34.TIC");
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), failure::file_exists);
      EXPECT_EQ(f.place(), Place::create_copy);
    }
    EXPECT_EQ(dirs.dir.read("TICOUT/AB12CD34.TIC"), "old");
    if (!c.directory) {
      EXPECT_EQ(dirs.dir.read("TICOUT/AB12CD34.TIC.ZR$"), "stale");
    }
    EXPECT_EQ(dirs.dir.names("TICOUT"), (std::vector<std::string>{"AB12CD34.TIC", "AB12CD34.TIC.ZR$"}));
  }
}

}  // namespace
}  // namespace zandrell::testing
