// How the POSIX platform finds the file a DOS path names: as written when
// it is there, otherwise ignoring letter case, and refusing to change a
// file without owner-write permission. Each operation meets the same
// cases, so a shortcut in one of them cannot find another file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

namespace fs = std::filesystem;

class PosixPathLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("Queue/Q-00206O.005", "old\r\n");
    dir.write("Queue/LOCKED.TXT", "kept");
    fs::permissions(dir.at("Queue/LOCKED.TXT"), fs::perms::owner_write | fs::perms::group_write |
                    fs::perms::others_write, fs::perm_options::remove);
    fs::create_symlink("Q-00206O.005", dir.at("Queue/LINK.005"));
    fs::create_symlink("NOWHERE", dir.at("Queue/DANGLING"));
  }

  ScratchDirectory dir;
  std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string());
};

TEST_F(PosixPathLookup, ReadingFindsTheFileAsWrittenOrIgnoringCase) {
  struct Case { const char* name; const char* path; std::optional<bool> read_only; };
  for (const Case& c : {Case{"as written", "Queue\\Q-00206O.005", false},
                        Case{"other case", "QUEUE\\q-00206o.005", false},
                        Case{"read-only", "queue/locked.txt", true},
                        Case{"link to a file", "QUEUE\\LINK.005", false},
                        Case{"dangling link", "QUEUE\\DANGLING", std::nullopt},
                        Case{"missing", "QUEUE\\Q-00206O.006", std::nullopt},
                        Case{"missing directory", "OUT\\Q-00206O.005", std::nullopt}}) {
    std::unique_ptr<File> file = platform->open_for_reading(c.path, Place::read_message);
    ASSERT_EQ(file != nullptr, c.read_only.has_value()) << c.name;
    if (file) {
      EXPECT_EQ(file->facts(Place::read_message).read_only, *c.read_only) << c.name;
    }
  }
}

TEST_F(PosixPathLookup, WritingReachesTheExistingFileWhateverItsCase) {
  for (const char* path : {"Queue\\Q-00206O.005", "QUEUE\\q-00206o.005", "queue\\LINK.005"}) {
    std::unique_ptr<File> file = platform->open_for_update(path, Place::open_queue_file);
    file->write_at(file->length(Place::open_queue_file), "x", Place::write_queue_file);
  }
  EXPECT_EQ(dir.read("Queue/Q-00206O.005"), "old\r\nxxx");
  platform->create_file("QUEUE\\NEW.TXT", Place::create_copy)->write_at(0, "new", Place::write_copy);
  EXPECT_EQ(dir.read("Queue/NEW.TXT"), "new") << "a new file takes the name as given";
  platform->create_file("queue\\new.txt", Place::create_copy);
  EXPECT_EQ(dir.read("Queue/NEW.TXT"), "") << "created again: the same file, emptied";
  EXPECT_EQ(dir.names("Queue").size(), 5u);
}

TEST_F(PosixPathLookup, ReadOnlyFilesAreNeverWrittenRenamedOverOrDeleted) {
  for (const char* path : {"Queue\\LOCKED.TXT", "QUEUE\\locked.txt"}) {
    try {
      (void)platform->open_for_update(path, Place::open_queue_file);
      ADD_FAILURE() << path << " opened for writing";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), failure::access_refused) << path;
    }
    EXPECT_THROW(platform->rename_file("Queue\\Q-00206O.005", path, Place::replace_copy), Failure) << path;
    EXPECT_EQ(platform->remove_file(path), RemoveOutcome::refused) << path;
  }
  EXPECT_EQ(dir.read("Queue/LOCKED.TXT"), "kept");
  EXPECT_TRUE(dir.exists("Queue/Q-00206O.005"));
}

TEST_F(PosixPathLookup, RenameAndRemoveFindTheFileIgnoringCase) {
  dir.write("Queue/COPY.ZR$", "copy");
  platform->rename_file("QUEUE\\copy.zr$", "queue\\q-00206O.005", Place::replace_copy);
  EXPECT_EQ(dir.read("Queue/Q-00206O.005"), "copy") << "the existing target is replaced, not doubled";
  EXPECT_FALSE(dir.exists("Queue/COPY.ZR$"));

  EXPECT_EQ(platform->remove_file("QUEUE\\LINK.005"), RemoveOutcome::removed);
  EXPECT_TRUE(dir.exists("Queue/Q-00206O.005")) << "removing a link leaves its file";
  EXPECT_EQ(platform->remove_file("queue\\Q-00206o.005"), RemoveOutcome::removed);
  EXPECT_EQ(platform->remove_file("Queue\\Q-00206O.005"), RemoveOutcome::not_found);
  EXPECT_EQ(platform->remove_file("OUT\\Q-00206O.005"), RemoveOutcome::not_found);
}

TEST_F(PosixPathLookup, SearchesAndFlushesFindTheDirectoryIgnoringCase) {
  EXPECT_EQ(platform->find_files("QUEUE\\Q-*.*", Place::find_configuration), std::vector<std::string>{"Q-00206O.005"});
  EXPECT_EQ(platform->find_files("queue\\Q-00206O.005", Place::find_configuration), std::vector<std::string>{"Q-00206O.005"});
  EXPECT_TRUE(platform->find_files("OUT\\*.*", Place::find_configuration).empty());
  EXPECT_TRUE(platform->find_files("Queue\\Q-00206O.005\\*.*", Place::find_configuration).empty()) << "a file is no directory";
  EXPECT_NO_THROW(platform->flush_directory("QUEUE\\", Place::flush_queue_directory));
  EXPECT_NO_THROW(platform->flush_directory("", Place::flush_queue_directory));
  try {
    platform->flush_directory("OUT\\", Place::flush_queue_directory);
    ADD_FAILURE() << "a missing directory flushed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), failure::path_not_found);
  }
}

// With no descriptor left, a name not there as written cannot be looked
// for in other letter case (the directory cannot be opened): each call says
// so, never that the file is not there. Run in a child process, whose
// open-file limit is cut to the descriptors it has open; its exit code
// holds one bit for each call that answered "not there".
TEST_F(PosixPathLookup, ASearchInOtherCaseThatCannotOpenTheDirectoryIsNeverNotThere) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime opens a pipe of its own to check the memory it
  // looks at: with no descriptor left it reports objects that are fine.
  GTEST_SKIP() << "a sanitizer build needs descriptors of its own";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FileFacts as_read = platform->open_for_reading("QUEUE\\Q-00206O.005", Place::read_message)->facts(Place::read_message);
  auto answers_not_there = [&]() -> int {
    int wrong = 0;
    auto fails_with_too_many_files = [](const auto& call) {
      try {
        call();
      } catch (const Failure& failure) {
        return failure.number() == failure::too_many_files;
      }
      return false;
    };
    int lowest_free = ::dup(0);
    ::close(lowest_free);
    struct rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    if (!fails_with_too_many_files([&] { (void)platform->open_for_reading("queue\\q-00206o.005", Place::read_message); }))
      wrong |= 1;
    if (!fails_with_too_many_files([&] { (void)platform->try_open_for_reading("queue\\q-00206o.005", Place::read_message); }))
      wrong |= 2;
    if (!fails_with_too_many_files([&] { (void)platform->find_files("queue\\Q-*.*", Place::find_configuration); }))
      wrong |= 4;
    if (platform->remove_file_as_read("queue\\q-00206o.005", as_read) != RemoveOutcome::refused) wrong |= 8;
    if (platform->remove_file("queue\\q-00206o.005") != RemoveOutcome::refused) wrong |= 16;
    return wrong;
  };
  EXPECT_EXIT(std::_Exit(answers_not_there()), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(dir.exists("Queue/Q-00206O.005"));
}

TEST_F(PosixPathLookup, ReadsGiveWhatIsThereUpToTheEnd) {
  std::unique_ptr<File> file = platform->open_for_reading("queue\\q-00206o.005", Place::read_message);
  ASSERT_NE(file, nullptr);
  struct Case { std::uint64_t offset; std::size_t size; const char* bytes; };
  for (const Case& c : {Case{0, 5, "old\r\n"}, Case{0, 4096, "old\r\n"}, Case{2, 100, "d\r\n"}, Case{5, 10, ""},
                        Case{50, 10, ""}})
    EXPECT_EQ(file->read_at(c.offset, c.size, Place::read_message), c.bytes) << c.offset << " " << c.size;
}

}  // namespace
}  // namespace zandrell::testing
