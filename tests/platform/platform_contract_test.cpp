// What every platform promises the program, run against the POSIX platform,
// the test platform that decorates it, and the fuzz targets' memory
// platform: the unit tests and the fuzz runs are only as good as their
// platforms' likeness to the real one.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/memory_platform.h"
#include "platform/path_rules.h"
#include "platform/system_platform.h"
#include "support/flush_only_file.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell {
namespace {

using testing::ScratchDirectory;
using testing::TestPlatform;
using Names = std::vector<std::string>;

// The files a platform under test works on, as a test puts them there and
// reads them back without the platform. Paths are relative, "/" separated.
class Files {
 public:
  virtual ~Files() = default;
  virtual void write(std::string_view path, std::string_view bytes) = 0;
  virtual void make_read_only(std::string_view path) = 0;
  // Gives the file the permission bits `bits` (owner, group, others).
  virtual void set_permissions(std::string_view path, std::uint32_t bits) = 0;
  // A directory with nothing in it (where a platform can hold one).
  virtual void make_directory(std::string_view path) = 0;
  // The bytes of the file; "<none>" when there is none.
  virtual std::string read(std::string_view path) = 0;
  // The names in a directory, sorted.
  virtual Names names(std::string_view directory) = 0;
};

// A scratch directory on disk.
class DiskFiles final : public Files {
 public:
  void write(std::string_view path, std::string_view bytes) override { dir.write(path, bytes); }
  void make_read_only(std::string_view path) override { ASSERT_EQ(::chmod(dir.at(path).c_str(), 0444), 0); }
  void set_permissions(std::string_view path, std::uint32_t bits) override {
    ASSERT_EQ(::chmod(dir.at(path).c_str(), static_cast<mode_t>(bits)), 0);
  }
  void make_directory(std::string_view path) override { dir.make_directory(path); }
  std::string read(std::string_view path) override { return dir.exists(path) ? dir.read(path) : "<none>"; }
  Names names(std::string_view directory) override { return dir.names(directory); }
  ScratchDirectory dir;
};

// The memory platform's own files.
class MemoryFiles final : public Files {
 public:
  explicit MemoryFiles(fuzzing::MemoryPlatform& platform) : platform_(platform) {}
  void write(std::string_view path, std::string_view bytes) override {
    platform_.put(std::string(path), std::string(bytes));
  }
  void make_read_only(std::string_view path) override { platform_.make_read_only(std::string(path)); }
  void set_permissions(std::string_view path, std::uint32_t bits) override {
    platform_.set_permissions(std::string(path), bits);
  }
  // A directory is there while a file lies below it: nothing to make.
  void make_directory(std::string_view) override {}
  std::string read(std::string_view path) override {
    const std::string* bytes = platform_.get(std::string(path));
    return bytes ? *bytes : "<none>";
  }
  Names names(std::string_view directory) override {
    std::string prefix = fuzzing::fold_path(std::string(directory) + "/");
    Names names;
    for (const auto& [key, file] : platform_.files())
      if (key.starts_with(prefix) && key.find('\\', prefix.size()) == std::string::npos)
        names.emplace_back(path_rules::split_directory(file->path).name);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fuzzing::MemoryPlatform& platform_;
};

// A platform under test with its files, and whatever it decorates.
struct PlatformUnderTest {
  std::unique_ptr<Files> files;
  std::unique_ptr<Platform> real;
  std::unique_ptr<TestPlatform> decorator;
  Platform& platform() { return decorator ? *decorator : *real; }
};

PlatformUnderTest on_disk(BatchCarrier carrier = BatchCarrier::system_queue) {
  auto disk = std::make_unique<DiskFiles>();
  std::string directory = disk->dir.path().string();
  return {std::move(disk), make_system_platform({}, directory, carrier), nullptr};
}

struct Factory {
  std::string name;
  // False for the memory platform, which has no disk below it: no absolute
  // paths, no symbolic links, hidden files or empty directories, and one
  // name whatever its letter case, as on DOS.
  bool on_disk;
  std::function<PlatformUnderTest()> make;
};

// gtest prints a parameter in failure messages; the name says it all.
void PrintTo(const Factory& factory, std::ostream* out) { *out << factory.name; }

const Factory factories[] = {
    {"Posix", true, [] { return on_disk(); }},
    // The batches on the batch crew's threads, as where the system gives
    // no queue of calls.
    {"PosixThreads", true, [] { return on_disk(BatchCarrier::threads_only); }},
    {"TestOverPosix", true,
     [] {
       PlatformUnderTest p = on_disk();
       p.decorator = std::make_unique<TestPlatform>(*p.real);
       return p;
     }},
    {"Memory", false,
     [] {
       auto memory = std::make_unique<fuzzing::MemoryPlatform>();
       auto files = std::make_unique<MemoryFiles>(*memory);
       return PlatformUnderTest{std::move(files), std::move(memory), nullptr};
     }},
};

class PlatformContract : public ::testing::TestWithParam<Factory> {
 protected:
  PlatformContract() : under_(GetParam().make()), files(*under_.files), p(under_.platform()) {}

  std::string contents(std::string_view path) {
    auto file = p.open_for_reading(path, Place::read_message);
    if (!file) return "<none>";
    return file->read_at(0, 1000, Place::read_message);
  }
  template <typename F>
  Failure failure_of(F&& call) {
    try {
      call();
    } catch (const Failure& f) {
      return f;
    }
    ADD_FAILURE() << "no failure";
    return Failure(0, Place::memory);
  }
  // The scratch directory of a platform on disk.
  ScratchDirectory& dir() { return dynamic_cast<DiskFiles&>(files).dir; }

 private:
  PlatformUnderTest under_;

 protected:
  Files& files;
  Platform& p;
};

TEST_P(PlatformContract, FindFilesGivesNamesAsHeldInNaturalOrder) {
  for (const char* name : {"10.MSG", "2.MSG", "1.msg", "a.Msg", "RO.MSG", "OTHER.TXT"})
    files.write(std::string("NetMail/") + name, "x");
  files.make_read_only("NetMail/RO.MSG");

  const Names expected = {"1.msg", "2.MSG", "10.MSG", "a.Msg", "RO.MSG"};
  EXPECT_EQ(p.find_files("NetMail\\*.MSG", Place::find_configuration), expected);
  EXPECT_EQ(p.find_files("netmail\\*.msg", Place::find_configuration), expected);
  EXPECT_EQ(p.find_files("NETMAIL/*.mSg", Place::find_configuration), expected);
  EXPECT_EQ(p.find_files("NetMail\\?.MSG", Place::find_configuration), (Names{"1.msg", "2.MSG", "a.Msg"}));
  EXPECT_EQ(p.find_files("netmail\\other.txt", Place::find_configuration), Names{"OTHER.TXT"});
  EXPECT_EQ(p.find_files("NOWHERE\\*.MSG", Place::find_configuration), Names{});
  EXPECT_EQ(p.find_files("NetMail\\10.MSG\\*", Place::find_configuration), Names{});
}

TEST_P(PlatformContract, FindFilesGivesOrdinaryFilesOnly) {
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform holds ordinary files only";
  for (const char* name : {"2.MSG", ".HIDDEN.MSG"}) files.write(std::string("NetMail/") + name, "x");
  files.make_directory("NetMail/DIR.MSG");
  std::filesystem::create_symlink("2.MSG", dir().at("NetMail/LINK.MSG"));
  std::filesystem::create_symlink("NOTHING", dir().at("NetMail/BROKEN.MSG"));
  std::filesystem::create_directory_symlink("DIR.MSG", dir().at("NetMail/DIRLINK.MSG"));
  EXPECT_EQ(p.find_files("NetMail\\*.MSG", Place::find_configuration), (Names{"2.MSG", "LINK.MSG"}));
  EXPECT_EQ(p.find_files("NetMail\\DIR.MSG", Place::find_configuration), Names{});
}

// A directory that is not there, or is a file, holds nothing; one the
// system cannot reach (here a link that leads to itself) is a search that
// could not look, said at the caller's place.
TEST_P(PlatformContract, FindFilesThatCouldNotLookThrowsAtItsPlace) {
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform has no links";
  files.write("NetMail/1.MSG", "x");
  std::filesystem::create_directory_symlink("LOOP", dir().at("LOOP"));
  EXPECT_EQ(p.find_files("NOWHERE\\*.MSG", Place::find_configuration), Names{});
  EXPECT_EQ(p.find_files("NetMail\\1.MSG\\*", Place::find_configuration), Names{});
  for (const char* pattern : {"LOOP\\*.MSG", "loop\\*.MSG", "LOOP\\1.MSG"}) {
    Failure f = failure_of([&] { (void)p.find_files(pattern, Place::open_attached_file); });
    EXPECT_EQ(f.number(), failure::bad_file_name) << pattern;
    EXPECT_EQ(f.place(), Place::open_attached_file) << pattern;
  }
}

TEST_P(PlatformContract, FindFilesInTheCurrentAndAnAbsoluteDirectory) {
  files.write("zandrell.cfg", "x");
  files.make_directory("ZANDRELL.DIR");
  EXPECT_EQ(p.find_files("ZANDRELL.CFG", Place::find_configuration), Names{"zandrell.cfg"});
  EXPECT_EQ(p.find_files("ZANDRELL.*", Place::find_configuration), Names{"zandrell.cfg"});
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform has no absolute paths";
  EXPECT_EQ(p.find_files(dir().path().string() + "/*.CFG", Place::find_configuration), Names{"zandrell.cfg"});
}

TEST_P(PlatformContract, PathsAreFoundWhateverTheirCaseAndSeparators) {
  files.write("NetMail/Sub/File.Txt", "found");
  for (const char* path : {"NetMail/Sub/File.Txt", "NETMAIL\\SUB\\FILE.TXT", "netmail/sub/file.txt",
                           "NetMail\\sub/FILE.txt"})
    EXPECT_EQ(contents(path), "found") << path;
  EXPECT_EQ(contents("NetMail/Sub/Missing.Txt"), "<none>");
  EXPECT_EQ(contents("Nowhere/File.Txt"), "<none>");
  EXPECT_EQ(contents("NetMail/Sub/File.Txt/x"), "<none>");
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform has no absolute paths";
  std::string absolute = dir().path().string() + "\\NETMAIL\\SUB\\FILE.TXT";
  EXPECT_EQ(contents(absolute), "found");
}

TEST_P(PlatformContract, ExactNameWinsOverOneThatDiffersInCase) {
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform has one name whatever its letter case";
  files.write("CASE.TXT", "upper");
  files.write("case.txt", "lower");
  EXPECT_EQ(contents("CASE.TXT"), "upper");
  EXPECT_EQ(contents("case.txt"), "lower");
  std::string either = contents("Case.Txt");
  EXPECT_TRUE(either == "upper" || either == "lower") << either;
}

TEST_P(PlatformContract, NewFileIsCreatedUnderTheNameAsGiven) {
  files.make_directory("Queue");
  files.write("Queue/Old.Txt", "old");
  {
    auto file = p.open_for_update("QUEUE\\New.Log", Place::open_queue_file);
    ASSERT_NE(file, nullptr);
    file->write_at(0, "new", Place::write_queue_file);
  }
  {
    auto file = p.open_for_update("queue\\OLD.TXT", Place::open_queue_file);
    file->write_at(3, "er", Place::write_queue_file);
    EXPECT_EQ(file->length(Place::write_queue_file), 5u);
  }
  {
    auto file = p.create_file("QUEUE/Copy.Tic", Place::create_copy);
    file->write_at(0, "copy", Place::write_copy);
  }
  EXPECT_EQ(files.names("Queue"), (Names{"Copy.Tic", "New.Log", "Old.Txt"}));
  EXPECT_EQ(files.read("Queue/New.Log"), "new");
  EXPECT_EQ(files.read("Queue/Old.Txt"), "older");
  EXPECT_EQ(files.read("Queue/Copy.Tic"), "copy");
}

TEST_P(PlatformContract, ReadAndWriteAtPositions) {
  auto file = p.open_for_update("DATA.BIN", Place::open_queue_file);
  EXPECT_EQ(file->length(Place::write_queue_file), 0u);
  file->write_at(0, "abcdef", Place::write_queue_file);
  file->write_at(2, "XY", Place::write_queue_file);
  EXPECT_EQ(file->read_at(1, 4, Place::read_message), "bXYe");
  EXPECT_EQ(file->read_at(4, 100, Place::read_message), "ef");
  EXPECT_EQ(file->read_at(6, 10, Place::read_message), "");
  EXPECT_EQ(files.read("DATA.BIN"), "abXYef");  // there at once
  auto created = p.create_file("DATA.BIN", Place::create_copy);
  EXPECT_EQ(created->length(Place::write_copy), 0u);
}

TEST_P(PlatformContract, AnOpenFileTellsItsLengthAndWhetherItIsReadOnly) {
  files.write("RW.TXT", "abc");
  files.write("RO.TXT", "x");
  files.make_read_only("RO.TXT");
  FileFacts writable = p.open_for_reading("rw.txt", Place::read_message)->facts(Place::read_message);
  EXPECT_EQ(writable.length, 3u);
  EXPECT_FALSE(writable.read_only);
  FileFacts read_only = p.open_for_reading("ro.TXT", Place::read_message)->facts(Place::read_message);
  EXPECT_EQ(read_only.length, 1u);
  EXPECT_TRUE(read_only.read_only);
}

TEST_P(PlatformContract, WritingIsRefusedForReadOnlyFiles) {
  files.write("RO.LOG", "kept");
  files.make_read_only("RO.LOG");
  Failure f = failure_of([&] { (void)p.open_for_update("ro.log", Place::open_log); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::open_log);
  f = failure_of([&] { (void)p.create_file("RO.LOG", Place::create_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::create_copy);
  EXPECT_EQ(files.read("RO.LOG"), "kept");
}

TEST_P(PlatformContract, WritingAndFlushingAreRefusedInMissingDirectories) {
  files.make_directory("Queue");
  files.write("Out/THERE.TIC", "x");
  p.flush_directory("", Place::flush_queue_directory);
  p.flush_directory("QUEUE\\", Place::flush_queue_directory);
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform makes a file wherever it is asked for";
  Failure f = failure_of([&] { (void)p.open_for_update("NOWHERE\\Q.LOG", Place::open_queue_file); });
  EXPECT_EQ(f.number(), 76);
  EXPECT_EQ(f.place(), Place::open_queue_file);
  f = failure_of([&] { p.flush_directory("NOWHERE\\", Place::flush_queue_directory); });
  EXPECT_EQ(f.number(), 76);
  f = failure_of([&] { (void)p.create_new_file("NOWHERE\\X.TIC", Place::create_copy); });
  EXPECT_EQ(f.number(), 76);
  f = failure_of([&] { p.rename_file_to_new_name("Out\\THERE.TIC", "NOWHERE\\X.TIC", Place::replace_copy); });
  EXPECT_EQ(f.number(), 76);
  EXPECT_FALSE(dir().exists("NOWHERE"));
}

TEST_P(PlatformContract, RemoveFileTellsWhatHappened) {
  files.write("NetMail/1.MSG", "x");
  files.write("NetMail/2.MSG", "x");
  files.make_read_only("NetMail/2.MSG");
  EXPECT_EQ(p.remove_file("NETMAIL\\1.msg"), RemoveOutcome::removed);
  EXPECT_EQ(files.read("NetMail/1.MSG"), "<none>");
  EXPECT_EQ(p.remove_file("NetMail\\1.MSG"), RemoveOutcome::not_found);
  EXPECT_EQ(p.remove_file("Nowhere\\1.MSG"), RemoveOutcome::not_found);
  EXPECT_EQ(p.remove_file("NetMail\\2.MSG"), RemoveOutcome::refused);
  EXPECT_EQ(files.read("NetMail/2.MSG"), "x");
}

// The system would take each of these paths up to its NUL: IN\PASSWD,
// OUT\PASSWD, IN. None of them may reach a file.
TEST_P(PlatformContract, APathHoldingANulNamesNoFile) {
  files.write("In/PASSWD", "secret");
  files.write("Out/PASSWD", "kept");
  const std::string source("IN\\PASSWD\0X.TIC", 15), target("OUT\\PASSWD\0X.TIC", 16), directory("IN\0X\\", 5);

  EXPECT_EQ(p.find_files(source, Place::find_configuration), Names{});
  EXPECT_EQ(p.find_files(directory + "*", Place::find_configuration), Names{});
  EXPECT_FALSE(p.directory_exists(directory));
  EXPECT_EQ(p.remove_file(source), RemoveOutcome::not_found);
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"open_for_reading", [&] { (void)p.open_for_reading(source, Place::open_attached_file); }},
      {"open_for_update", [&] { (void)p.open_for_update(target, Place::open_queue_file); }},
      {"create_file", [&] { (void)p.create_file(target, Place::create_copy); }},
      {"create_new_file", [&] { (void)p.create_new_file(target, Place::create_copy); }},
      {"rename_file from", [&] { p.rename_file(source, "OUT\\PASSWD", Place::replace_copy); }},
      {"rename_file to", [&] { p.rename_file("IN\\PASSWD", target, Place::replace_copy); }},
      {"rename_file_to_new_name from", [&] { p.rename_file_to_new_name(source, "OUT\\NEW", Place::replace_copy); }},
      {"rename_file_to_new_name to", [&] { p.rename_file_to_new_name("IN\\PASSWD", target, Place::replace_copy); }},
      {"flush_directory", [&] { p.flush_directory(directory, Place::flush_copy_directory); }},
      {"list_files directory", [&] { (void)p.list_files(directory + "*.MSG", Place::list_netmail); }},
      {"list_files name", [&] { (void)p.list_files(source, Place::list_netmail); }},
  };
  for (const auto& [name, call] : refused) EXPECT_EQ(failure_of(call).number(), failure::bad_file_name) << name;
  EXPECT_EQ(files.names("In"), Names{"PASSWD"});
  EXPECT_EQ(files.names("Out"), Names{"PASSWD"});
  EXPECT_EQ(files.read("In/PASSWD"), "secret");
  EXPECT_EQ(files.read("Out/PASSWD"), "kept");
}

TEST_P(PlatformContract, RenameReplacesTheTarget) {
  files.write("Out/NEW.$$$", "new");
  files.write("Out/FILE.TIC", "old");
  p.rename_file("OUT\\new.$$$", "OUT\\file.tic", Place::replace_copy);
  EXPECT_EQ(files.names("Out"), Names{"FILE.TIC"});
  EXPECT_EQ(files.read("Out/FILE.TIC"), "new");

  files.write("Out/NEXT.$$$", "next");
  files.make_read_only("Out/FILE.TIC");
  Failure f = failure_of([&] { p.rename_file("Out\\NEXT.$$$", "Out\\FILE.TIC", Place::replace_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::replace_copy);
  EXPECT_EQ(files.read("Out/FILE.TIC"), "new");
}

// What is at a path now, as an open file's facts name it: the same file,
// another one renamed over it, or nothing.
TEST_P(PlatformContract, TheIdentityAtAPathIsTheOpenFilesWhileItIsTheFileThere) {
  files.write("Queue/Q.005", "old");
  std::unique_ptr<File> open = p.open_for_update("QUEUE\\q.005", Place::open_queue_file);
  FileIdentity identity = open->facts(Place::open_queue_file).identity;
  EXPECT_EQ(p.identity_at("Queue\\Q.005", Place::check_queue_file), identity);
  files.write("Queue/NEW.$$$", "new");
  p.rename_file("Queue\\NEW.$$$", "Queue\\Q.005", Place::replace_copy);
  std::optional<FileIdentity> replaced = p.identity_at("QUEUE\\Q.005", Place::check_queue_file);
  ASSERT_TRUE(replaced);
  EXPECT_NE(*replaced, identity);
  EXPECT_EQ(p.identity_at("Queue\\Q.005", Place::check_queue_file),
            p.open_for_reading("Queue\\Q.005", Place::open_queue_file)->facts(Place::open_queue_file).identity);
  EXPECT_EQ(p.remove_file("Queue\\Q.005"), RemoveOutcome::removed);
  EXPECT_EQ(p.identity_at("Queue\\Q.005", Place::check_queue_file), std::nullopt);
  EXPECT_EQ(p.identity_at("Nowhere\\Q.005", Place::check_queue_file), std::nullopt);
  EXPECT_EQ(p.identity_at(std::string("Queue\\Q.005\0X", 13), Place::check_queue_file), std::nullopt);
}

// One look says which file an open of the path would open and how long it
// is: the file itself, found in any letter case, a link's target (not the
// link), or nothing. A system platform tells the length from that look.
TEST_P(PlatformContract, TheFileAtAPathIsTheOneAnOpenWouldOpenWithItsLength) {
  files.write("Queue/Q.005", "old line\r\n");
  files.write("Queue/LONGER.007", std::string(300, 'x'));
  if (GetParam().on_disk) std::filesystem::create_symlink("LONGER.007", dir().at("Queue/LINK.007"));
  struct Case {
    const char* path;
    bool there;
  };
  const Case cases[] = {{"Queue\\Q.005", true},
                        {"QUEUE\\q.005", true},
                        {"Queue\\LINK.007", GetParam().on_disk},
                        {"Queue\\NONE.005", false},
                        {"Nowhere\\Q.005", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<Platform::FileAtPath> found = p.file_at(c.path, Place::check_queue_file);
    ASSERT_EQ(found.has_value(), c.there);
    if (!found) continue;
    FileFacts opened = p.open_for_reading(c.path, Place::open_queue_file)->facts(Place::open_queue_file);
    EXPECT_EQ(found->identity, opened.identity);
    if (GetParam().on_disk) {
      ASSERT_TRUE(found->length);
    }
    if (found->length) {
      EXPECT_EQ(*found->length, opened.length);
    }
  }
  EXPECT_EQ(p.file_at(std::string("Queue\\Q.005\0X", 13), Place::check_queue_file), std::nullopt);
}

TEST_P(PlatformContract, NewNamesAreMadeAsWrittenAndAFileThereAfterAllIsReplaced) {
  files.make_directory("Out");
  {
    auto file = p.create_new_file("OUT\\Copy.Tic.ZR$", Place::create_copy);
    file->write_at(0, "copy", Place::write_copy);
  }
  p.rename_file_to_new_name("OUT\\Copy.Tic.ZR$", "OUT\\Copy.Tic", Place::replace_copy);
  EXPECT_EQ(files.names("Out"), Names{"Copy.Tic"});
  EXPECT_EQ(files.read("Out/Copy.Tic"), "copy");

  // Names the caller took for new are there after all, as written.
  files.write("Out/THERE.TIC", "old");
  EXPECT_EQ(p.create_new_file("Out\\THERE.TIC", Place::create_copy)->length(Place::write_copy), 0u);
  files.write("Out/NEXT.$$$", "next");
  p.rename_file_to_new_name("Out\\NEXT.$$$", "Out\\Copy.Tic", Place::replace_copy);
  EXPECT_EQ(files.read("Out/Copy.Tic"), "next");
  files.write("Out/RO.TIC", "kept");
  files.make_read_only("Out/RO.TIC");
  Failure f = failure_of([&] { (void)p.create_new_file("Out\\RO.TIC", Place::create_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::create_copy);
  f = failure_of([&] { p.rename_file_to_new_name("Out\\THERE.TIC", "Out\\RO.TIC", Place::replace_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::replace_copy);
  EXPECT_EQ(files.read("Out/RO.TIC"), "kept");
  EXPECT_EQ(files.names("Out"), (Names{"Copy.Tic", "RO.TIC", "THERE.TIC"}));
}

// A queue file the caller took for new is made as written; one there after
// all, as written, is opened with its bytes, and a read-only one refused.
TEST_P(PlatformContract, ANewQueueFileIsMadeAsWrittenAndOneThereAfterAllKept) {
  files.make_directory("Queue");
  p.open_new_for_update_alone("QUEUE\\Q-00206O.005", Place::open_queue_file)->write_at(0, "new", Place::write_queue_file);
  files.write("Queue/Q-00206O.007", "mailer\r\n");
  auto there = p.open_new_for_update_alone("QUEUE\\Q-00206O.007", Place::open_queue_file);
  EXPECT_EQ(there->read_at(0, 100, Place::open_queue_file), "mailer\r\n");
  files.write("Queue/Q-00206O.008", "kept");
  files.make_read_only("Queue/Q-00206O.008");
  Failure f = failure_of([&] { (void)p.open_new_for_update_alone("QUEUE\\Q-00206O.008", Place::open_queue_file); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::open_queue_file);
  EXPECT_EQ(files.names("Queue"), (Names{"Q-00206O.005", "Q-00206O.007", "Q-00206O.008"}));
  EXPECT_EQ(files.read("Queue/Q-00206O.005"), "new");
}

// An append goes at the end as the file is at that moment, over nothing
// another writer put there; writes at offsets still go where they say.
TEST_P(PlatformContract, AnAppendGoesAtTheEndWhoeverWroteLast) {
  auto file = p.open_for_update("ZANDRELL.LOG", Place::open_log);
  file->write_at(0, "one\r\n", Place::write_log);
  file->append_at_end("two\r\n", Place::write_log);
  p.open_for_update("ZANDRELL.LOG", Place::open_log)->write_at(10, "other\r\n", Place::write_log);
  file->append_at_end("three\r\n", Place::write_log);
  file->write_at(0, "ONE", Place::write_log);
  EXPECT_EQ(files.read("ZANDRELL.LOG"), "ONE\r\ntwo\r\nother\r\nthree\r\n");
}

TEST_P(PlatformContract, ModifiedTimeRoundTripsAtFullPrecision) {
  files.write("A.TIC", "a");
  files.write("B.TIC", "b");
  const FileTime time{741'484'800LL * 1'000'000'000 + 123'456'789};  // 1993-07-01, odd nanoseconds
  {
    auto a = p.open_for_update("a.tic", Place::create_copy);
    ASSERT_TRUE(a->set_modified_time(time));
    EXPECT_EQ(a->modified_time(), time);
  }
  auto a = p.open_for_reading("A.TIC", Place::open_attached_file);
  std::optional<FileTime> read = a->modified_time();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, time);
  {
    auto b = p.create_file("B.TIC", Place::create_copy);
    ASSERT_TRUE(b->set_modified_time(*read));
  }
  EXPECT_EQ(p.open_for_reading("B.TIC", Place::open_attached_file)->modified_time(), time);
}

TEST_P(PlatformContract, TruncateCutsTheFileWhereAsked) {
  auto file = p.open_for_update("QUEUE.TXT", Place::open_queue_file);
  file->write_at(0, "abcdef", Place::write_queue_file);
  file->truncate(3, Place::take_back_queue_file);
  EXPECT_EQ(files.read("QUEUE.TXT"), "abc");  // in the file at once
  EXPECT_EQ(file->length(Place::take_back_queue_file), 3u);
  file->write_at(3, "Z", Place::write_queue_file);
  EXPECT_EQ(files.read("QUEUE.TXT"), "abcZ");
  file->truncate(4, Place::take_back_queue_file);
  EXPECT_EQ(files.read("QUEUE.TXT"), "abcZ");
  file->truncate(0, Place::take_back_queue_file);
  EXPECT_EQ(files.read("QUEUE.TXT"), "");
}

TEST_P(PlatformContract, FilesLeftToOpenCountsTheFilesOpen) {
  std::size_t before = p.files_left_to_open();
  EXPECT_GT(before, 0u);
  auto file = p.open_for_update("OPEN.TXT", Place::open_queue_file);
  EXPECT_LE(p.files_left_to_open(), before);
}

// --- files that may refuse, the run lock, directory access -------------
TEST_P(PlatformContract, TryOpenGivesTheRefusalOfOneFileAsAValue) {
  files.write("RW.MSG", "abc");
  files.write("RO.MSG", "x");
  files.make_read_only("RO.MSG");
  OpenAttempt missing = p.try_open_for_reading("NONE.MSG", Place::read_message);
  EXPECT_EQ(missing.file, nullptr);
  EXPECT_EQ(missing.refusal, failure::file_not_found);
  missing = p.try_open_for_update("NONE.MSG", Place::mark_message_sent);
  EXPECT_EQ(missing.file, nullptr);
  EXPECT_EQ(missing.refusal, failure::file_not_found);
  EXPECT_EQ(files.read("NONE.MSG"), "<none>") << "never created";
  OpenAttempt read_only = p.try_open_for_update("ro.msg", Place::mark_message_sent);
  EXPECT_EQ(read_only.file, nullptr);
  EXPECT_EQ(read_only.refusal, failure::access_refused);

  OpenAttempt reading = p.try_open_for_reading("rw.msg", Place::read_message);
  ASSERT_NE(reading.file, nullptr);
  ReadAttempt read = reading.file->try_read_at(1, 100, Place::read_message);
  EXPECT_EQ(read.bytes, "bc");
  EXPECT_EQ(read.refusal, 0);
  OpenAttempt updating = p.try_open_for_update("RW.MSG", Place::mark_message_sent);
  ASSERT_NE(updating.file, nullptr);
  updating.file->write_at(0, "X", Place::mark_message_sent);
  EXPECT_EQ(files.read("RW.MSG"), "Xbc");
}

TEST_P(PlatformContract, RemoveFileAsReadDeletesOnlyTheFileAsRead) {
  files.write("NetMail/1.MSG", "abc");
  FileFacts as_read = p.open_for_reading("NETMAIL\\1.MSG", Place::read_message)->facts(Place::read_message);
  EXPECT_EQ(p.open_for_reading("netmail\\1.msg", Place::read_message)->facts(Place::read_message).identity,
            as_read.identity) << "the same file, the same identity";
  const FileTime later{as_read.modified.ticks + 1'000'000'000};
  ASSERT_TRUE(p.open_for_update("NETMAIL\\1.MSG", Place::mark_message_sent)->set_modified_time(later));
  EXPECT_EQ(p.remove_file_as_read("NETMAIL\\1.MSG", as_read), RemoveOutcome::changed) << "touched";
  {
    // Another file put under the name: other bytes of the same length,
    // the same time.
    auto other = p.create_file("NETMAIL\\NEW.TMP", Place::create_copy);
    other->write_at(0, "xyz", Place::write_copy);
    ASSERT_TRUE(other->set_modified_time(later));
  }
  p.rename_file("NETMAIL\\NEW.TMP", "NETMAIL\\1.MSG", Place::replace_copy);
  FileFacts touched = as_read;
  touched.modified = later;
  EXPECT_EQ(p.remove_file_as_read("NETMAIL\\1.MSG", touched), RemoveOutcome::changed) << "replaced";
  EXPECT_EQ(files.read("NetMail/1.MSG"), "xyz");

  FileFacts now = p.open_for_reading("NETMAIL\\1.MSG", Place::read_message)->facts(Place::read_message);
  FileFacts shorter = now;
  shorter.length = 2;
  EXPECT_EQ(p.remove_file_as_read("NETMAIL\\1.MSG", shorter), RemoveOutcome::changed) << "grown";
  files.make_read_only("NetMail/1.MSG");
  EXPECT_EQ(p.remove_file_as_read("netmail\\1.msg", now), RemoveOutcome::refused);
  EXPECT_EQ(files.read("NetMail/1.MSG"), "xyz");
  files.write("NetMail/2.MSG", "abc");
  FileFacts second = p.open_for_reading("NETMAIL\\2.MSG", Place::read_message)->facts(Place::read_message);
  EXPECT_EQ(p.remove_file_as_read("netmail\\2.msg", second), RemoveOutcome::removed);
  EXPECT_EQ(files.read("NetMail/2.MSG"), "<none>");
  EXPECT_EQ(p.remove_file_as_read("NETMAIL\\2.MSG", second), RemoveOutcome::not_found);
}

TEST_P(PlatformContract, ListFilesMustFindItsDirectory) {
  files.write("NetMail/1.MSG", "x");
  files.write("NetMail/2.MSG", "x");
  files.write("Empty/NOTE.TXT", "x");
  EXPECT_EQ(p.list_files("NETMAIL\\*.MSG", Place::list_netmail), p.find_files("NETMAIL\\*.MSG", Place::find_configuration));
  EXPECT_EQ(p.list_files("NETMAIL\\*.MSG", Place::list_netmail), (Names{"1.MSG", "2.MSG"}));
  EXPECT_EQ(p.list_files("empty\\*.MSG", Place::list_netmail), Names{});
  Failure f = failure_of([&] { (void)p.list_files("NOWHERE\\*.MSG", Place::list_netmail); });
  EXPECT_EQ(f.number(), failure::path_not_found);
  EXPECT_EQ(f.place(), Place::list_netmail);
}

TEST_P(PlatformContract, DirectoryAccessOfAnExistingAndAMissingDirectory) {
  files.write("NetMail/1.MSG", "x");
  DirectoryAccess netmail = p.directory_access("netmail\\");
  EXPECT_TRUE(netmail.exists);
  EXPECT_TRUE(netmail.may_read);
  if (::geteuid() == 0 || !GetParam().on_disk) {
    EXPECT_TRUE(netmail.may_write);
  }
  EXPECT_FALSE(netmail.read_only_volume);
  EXPECT_FALSE(netmail.own_files_only);
  EXPECT_TRUE(p.directory_access("").exists);
  DirectoryAccess missing = p.directory_access("NOWHERE\\");
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.may_read);
  EXPECT_FALSE(missing.may_write);
}

TEST_P(PlatformContract, RunLockIsHeldUntilLetGoAndLeavesTheFileAlone) {
  files.write("ZANDRELL.LOG", "old line\r\n");
  files.make_read_only("ZANDRELL.LOG");
  {
    LockAttempt first = p.lock_run("zandrell.log", Place::open_log);
    ASSERT_EQ(first.outcome, LockAttempt::Outcome::held);
    ASSERT_NE(first.lock, nullptr);
    if (GetParam().on_disk) {
      LockAttempt second = p.lock_run("ZANDRELL.LOG", Place::open_log);
      EXPECT_EQ(second.outcome, LockAttempt::Outcome::busy) << "held";
      EXPECT_EQ(second.lock, nullptr);
    }
  }
  EXPECT_EQ(p.lock_run("ZANDRELL.LOG", Place::open_log).outcome, LockAttempt::Outcome::held) << "let go";
  EXPECT_EQ(files.read("ZANDRELL.LOG"), "old line\r\n");
  EXPECT_EQ(p.lock_run("NEW.LOG", Place::open_log).outcome, LockAttempt::Outcome::held);
  if (GetParam().on_disk) {
    const std::string made = files.read("NEW.LOG");
    EXPECT_TRUE(made == "<none>" || made.empty()) << "a log the lock made is empty";
  }
}

// A directory's lock is the run lock of that directory: whatever text
// names it, and whether lock_run or lock_directory asked, one holder keeps
// the others out (on disk, where another holder can be), and the attempt
// names the directory. Nothing is written in it.
TEST_P(PlatformContract, DirectoryLockIsTheRunLockOfThatDirectoryWhateverNamesIt) {
  files.make_directory("NETMAIL");
  files.write("NETMAIL/1.MSG", "message");
  const bool on_disk = GetParam().on_disk;
  {
    LockAttempt held = p.lock_directory("NETMAIL\\", Place::wait_for_other_run);
    ASSERT_EQ(held.outcome, LockAttempt::Outcome::held);
    ASSERT_NE(held.lock, nullptr);
    for (std::string_view other_text : {"netmail", "NetMail\\"}) {
      SCOPED_TRACE(other_text);
      LockAttempt again = p.lock_directory(other_text, Place::wait_for_other_run);
      EXPECT_EQ(again.directory, held.directory);
      if (on_disk) {
        EXPECT_EQ(again.outcome, LockAttempt::Outcome::busy);
      }
    }
    if (on_disk) {
      EXPECT_EQ(p.lock_run("NETMAIL\\ZANDRELL.LOG", Place::open_log).outcome, LockAttempt::Outcome::busy);
    }
  }
  EXPECT_EQ(p.lock_directory("NETMAIL\\", Place::wait_for_other_run).outcome, LockAttempt::Outcome::held)
      << "let go";
  {
    LockAttempt current = p.lock_run("ZANDRELL.LOG", Place::open_log);
    ASSERT_EQ(current.outcome, LockAttempt::Outcome::held);
    LockAttempt again = p.lock_directory("", Place::wait_for_other_run);
    EXPECT_EQ(again.directory, current.directory);
    EXPECT_NE(again.directory, p.lock_directory("NETMAIL\\", Place::wait_for_other_run).directory);
    if (on_disk) {
      EXPECT_EQ(again.outcome, LockAttempt::Outcome::busy);
    }
  }
  for (std::string_view missing : {"NOWHERE\\", "NETMAIL\\1.MSG\\"}) {
    SCOPED_TRACE(missing);
    LockAttempt none = p.lock_directory(missing, Place::wait_for_other_run);
    EXPECT_EQ(none.outcome, LockAttempt::Outcome::not_there);
    EXPECT_EQ(none.lock, nullptr);
  }
  EXPECT_EQ(files.names("NETMAIL"), Names{"1.MSG"});
}

TEST_P(PlatformContract, SteadyClockMovesOnByAtLeastThePause) {
  const std::int64_t before = p.steady_milliseconds();
  p.pause(20);
  EXPECT_GE(p.steady_milliseconds() - before, GetParam().on_disk ? 20 : 0);
}

// A file whose flush takes `delay` and then fails with `failure` (0: does
// not fail), for a batch's order and its end.
class SlowFile final : public testing::FlushOnlyFile {
 public:
  SlowFile(std::chrono::milliseconds delay, int failure) : delay_(delay), failure_(failure) {}
  bool flushed() const { return flushed_; }

  void flush_to_disk(Place place) override {
    std::this_thread::sleep_for(delay_);
    flushed_ = true;
    if (failure_ != 0) throw Failure(failure_, place);
  }

 private:
  std::chrono::milliseconds delay_;
  int failure_;
  std::atomic<bool> flushed_ = false;
};

TEST_P(PlatformContract, FlushFilesFlushesEveryFileOfTheBatch) {
  std::vector<std::unique_ptr<File>> open;
  std::vector<FileToFlush> batch;
  for (int i = 0; i < 40; ++i) {
    open.push_back(p.open_for_update("Q-" + std::to_string(i), Place::open_queue_file));
    open.back()->write_at(0, "line " + std::to_string(i), Place::write_queue_file);
    batch.push_back({open.back().get(), Place::flush_queue_file});
  }
  p.flush_files(batch);
  p.flush_files({});
  for (const FileToFlush& flush : batch) EXPECT_TRUE(flush.flushed);
  open.clear();
  EXPECT_EQ(files.read("Q-0"), "line 0");
  EXPECT_EQ(files.read("Q-39"), "line 39");
}

// The later failure comes first in time, the earlier one in the batch's
// order: the batch's order decides, and only once every flush is done.
TEST_P(PlatformContract, AFailedFlushNamesTheFirstFailingFileOnceTheBatchHasFinished) {
  using std::chrono::milliseconds;
  SlowFile files_in_batch[] = {{milliseconds(0), 0},   {milliseconds(60), failure::disk_full},
                               {milliseconds(30), 0},  {milliseconds(0), failure::device_io},
                               {milliseconds(90), 0}};
  std::vector<FileToFlush> batch;
  for (SlowFile& file : files_in_batch) batch.push_back({&file, Place::flush_queue_file});
  batch[1].place = Place::flush_copy;
  Failure f = failure_of([&] { p.flush_files(batch); });
  EXPECT_EQ(f.number(), failure::disk_full);
  EXPECT_EQ(f.place(), Place::flush_copy);
  for (const SlowFile& file : files_in_batch) EXPECT_TRUE(file.flushed()) << "ended before the batch";
  std::vector<bool> marked;
  for (const FileToFlush& flush : batch) marked.push_back(flush.flushed);
  EXPECT_EQ(marked, (std::vector<bool>{true, false, true, false, true}));
}

// Every third file is not there; 150 is read-only; 200 is written again
// after its reading; the last path holds a NUL.
TEST_P(PlatformContract, RemoveFilesAsReadTellsWhatBecameOfEachFile) {
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back("NETMAIL\\" + std::to_string(i) + ".msg");
    if (i % 3 != 1) files.write("NetMail/" + std::to_string(i) + ".MSG", "x");
  }
  files.make_read_only("NetMail/150.MSG");
  files.write("NetMail/KEEP.MSG", "kept");
  paths.push_back(std::string("NETMAIL\\KEEP.MSG\0X", 18));
  std::vector<FileFacts> as_read(paths.size());
  for (std::size_t i = 0; i < 300; ++i)
    if (auto file = p.open_for_reading(paths[i], Place::read_message)) as_read[i] = file->facts(Place::read_message);
  const FileTime later{as_read[200].modified.ticks + 1'000'000'000};
  ASSERT_TRUE(p.open_for_update("NETMAIL\\200.MSG", Place::mark_message_sent)->set_modified_time(later));
  std::vector<FileToRemove> batch;
  // Most paths in two parts, as a run gives them: its netmail directory,
  // then the name; the rest whole.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string_view path = paths[i];
    std::size_t split = i % 4 == 1 ? 0 : path.find('\\') + 1;
    batch.push_back({path.substr(0, split), path.substr(split), &as_read[i]});
  }
  p.remove_files_as_read(batch);

  for (std::size_t i = 0; i < 300; ++i) {
    RemoveOutcome expected = i == 150   ? RemoveOutcome::refused
                             : i == 200 ? RemoveOutcome::changed
                             : i % 3 == 1 ? RemoveOutcome::not_found
                                          : RemoveOutcome::removed;
    EXPECT_EQ(batch[i].outcome, expected) << paths[i];
  }
  EXPECT_EQ(batch.back().outcome, RemoveOutcome::not_found) << "a path holding a NUL";
  EXPECT_EQ(files.names("NetMail"), (Names{"150.MSG", "200.MSG", "KEEP.MSG"}));
  EXPECT_EQ(files.read("NetMail/150.MSG"), "x");
}

// The test platform's batches are its single calls one after another, so
// each of them meets its own fault and its own crash.
TEST(TestPlatformBatch, EachFlushAndDeleteIsACallOfItsOwn) {
  ScratchDirectory dir;
  std::unique_ptr<Platform> real = make_system_platform({}, dir.path().string());
  TestPlatform test(*real);
  std::vector<std::unique_ptr<File>> open;
  std::vector<FileToFlush> batch;
  for (const char* name : {"A", "B", "C"}) {
    open.push_back(test.open_for_update(name, Place::open_queue_file));
    batch.push_back({open.back().get(), name == std::string("B") ? Place::flush_copy : Place::flush_queue_file});
  }
  std::size_t before = test.call_count();
  test.fail_call(2, failure::disk_full);
  try {
    test.flush_files(batch);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), failure::disk_full);
    EXPECT_EQ(f.place(), Place::flush_copy);
  }
  EXPECT_EQ(std::vector<std::string>(test.calls().begin() + static_cast<std::ptrdiff_t>(before), test.calls().end()),
            (Names{"flush_to_disk A", "flush_to_disk B", "flush_to_disk C"}));
  open.clear();

  std::vector<FileFacts> as_read;
  for (const char* name : {"A", "B", "C"}) as_read.push_back(real->open_for_reading(name, Place::read_message)->facts(Place::read_message));
  std::vector<FileToRemove> removals = {{"", "A", &as_read[0]}, {"", "B", &as_read[1]}, {"", "C", &as_read[2]}};
  test.crash_at_call(2);
  EXPECT_THROW(test.remove_files_as_read(removals), testing::SimulatedCrash);
  EXPECT_EQ(removals[0].outcome, RemoveOutcome::removed);
  EXPECT_EQ(dir.names(), (Names{"B", "C"}));
  EXPECT_EQ(test.calls().back(), "remove_file_as_read B");
}

// --- the attached files' copies -----------------------------------------
TEST_P(PlatformContract, AnAttachedSourceIsFoundOnlyAsAnOrdinaryFileOfItsOwn) {
  files.write("TicIn/Ab.Tic", "source");
  files.write("TicIn/Sub/X.Tic", "below");
  AttachedSource found = p.open_attached_source("TICIN\\AB.TIC");
  ASSERT_EQ(found.look, SourceLook::found);
  ASSERT_NE(found.file, nullptr);
  EXPECT_EQ(found.file->read_at(0, 100, Place::read_attached_file), "source");
  for (const std::string& path : Names{"TICIN\\NONE.TIC", "NOWHERE\\AB.TIC", "TICIN\\SUB", "TICIN\\AB.TIC\\X",
                                       std::string("TICIN\\AB.TIC\0X", 14)}) {
    AttachedSource missing = p.open_attached_source(path);
    EXPECT_EQ(missing.look, SourceLook::not_there) << path;
    EXPECT_EQ(missing.file, nullptr) << path;
  }
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform holds ordinary files only";
  ASSERT_EQ(::chmod(dir().at("TicIn/Ab.Tic").c_str(), 0640), 0);
  EXPECT_EQ(p.open_attached_source("ticin\\ab.tic").permissions, 0640u);
  files.write("Outside", "not the source directory's");
  files.write("TicIn/.Hidden.Tic", "hidden");
  std::filesystem::create_symlink("../Outside", dir().at("TicIn/Link.Tic"));
  std::filesystem::create_symlink("../Outside", dir().at("TicIn/lower.tic"));
  std::filesystem::create_symlink("../Nothing", dir().at("TicIn/Broken.Tic"));
  ASSERT_EQ(::mkfifo(dir().at("TicIn/Fifo.Tic").c_str(), 0600), 0);
  // The open of a FIFO without a writer does not wait: a hang here is the fault.
  for (const char* path : {"TICIN\\LINK.TIC", "TICIN\\LOWER.TIC", "TICIN\\BROKEN.TIC", "TICIN\\FIFO.TIC",
                           "TICIN\\.HIDDEN.TIC", "TicIn/.Hidden.Tic"})
    EXPECT_EQ(p.open_attached_source(path).look, SourceLook::not_there) << path;
}

TEST_P(PlatformContract, AnAttachedSourceTheSystemCannotLookAtIsNeverFound) {
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform always looks";
  files.write("TicIn/Ab.Tic", "source");
  // Every descriptor the process may have is open.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
  AttachedSource full = p.open_attached_source("TICIN\\AB.TIC");
  for (int fd : held) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(full.look, SourceLook::could_not_look);
  EXPECT_EQ(full.file, nullptr);
}

TEST_P(PlatformContract, AnAttachedSourceInADirectoryTheUserMayNotSearchIsNeverFound) {
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform always looks";
  if (::geteuid() == 0) GTEST_SKIP() << "root may search any directory";
  files.write("TicIn/Ab.Tic", "source");
  ASSERT_EQ(::chmod(dir().at("TicIn").c_str(), 0), 0);
  SourceLook refused = p.open_attached_source("TICIN\\AB.TIC").look;
  ASSERT_EQ(::chmod(dir().at("TicIn").c_str(), 0755), 0);
  EXPECT_EQ(refused, SourceLook::could_not_look);
}

TEST_P(PlatformContract, CreateExclusiveMakesOnlyANewFileWithTheBitsAsked) {
  files.write("Out/Old.Tic", "old");
  {
    std::unique_ptr<File> made = p.create_exclusive("OUT\\NEW.TIC", 0640, Place::create_copy);
    ASSERT_NE(made, nullptr);
    made->write_at(0, "new", Place::write_copy);
  }
  EXPECT_EQ(files.read("Out/NEW.TIC"), "new");
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(p.permissions_of("out\\new.tic", Place::create_copy), GetParam().on_disk ? 0640u & ~mask : 0640u);
  EXPECT_EQ(p.create_exclusive("Out\\Old.Tic", 0600, Place::create_copy), nullptr);
  EXPECT_EQ(files.read("Out/Old.Tic"), "old");
  EXPECT_EQ(p.permissions_of("OUT\\NONE.TIC", Place::create_copy), std::nullopt);
  EXPECT_EQ(p.permissions_of(std::string("OUT\\OLD.TIC\0X", 13), Place::create_copy), std::nullopt);
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform has no links and makes a file wherever it is asked for";
  EXPECT_EQ(failure_of([&] { (void)p.create_exclusive("NOWHERE\\X.TIC", 0600, Place::create_copy); }).number(),
            failure::path_not_found);
  ASSERT_EQ(::chmod(dir().at("Out/Old.Tic").c_str(), 0604), 0);
  EXPECT_EQ(p.permissions_of("OUT\\OLD.TIC", Place::create_copy), 0604u);
  files.write("Victim", "victim");
  std::filesystem::create_symlink("../Victim", dir().at("Out/Link.Tic"));
  std::filesystem::create_symlink("../Nothing", dir().at("Out/Broken.Tic"));
  EXPECT_EQ(p.permissions_of("OUT\\LINK.TIC", Place::create_copy), 0777u) << "the link's own bits";
  EXPECT_EQ(p.create_exclusive("Out/Link.Tic", 0600, Place::create_copy), nullptr);
  EXPECT_EQ(p.create_exclusive("Out/Broken.Tic", 0600, Place::create_copy), nullptr);
  EXPECT_EQ(files.read("Victim"), "victim");
  EXPECT_FALSE(dir().exists("Nothing"));
}

// --- the program's own files ------------------------------------------------
// A file another user wrote, or could have written, is never opened as the
// program's own: it names itself and says why, for reading and for update.
TEST_P(PlatformContract, AnOwnFileOpensOnlyWhereNoOtherUserMayHaveWrittenIt) {
  const std::string others = "users other than its owner may write it";
  struct Case {
    std::uint32_t bits;
    std::string reason;  // "" where it opens
  };
  const Case cases[] = {{0600, ""}, {0644, ""}, {0400, ""}, {0660, others}, {0620, others}, {0602, others}};
  for (const Case& c : cases) {
    for (bool for_update : {false, true}) {
      SCOPED_TRACE(std::to_string(c.bits) + (for_update ? " for update" : " for reading"));
      files.write("Own.Txn", "record");
      files.set_permissions("Own.Txn", c.bits);
      if (c.reason.empty()) {
        if (c.bits == 0400 && for_update) continue;  // not the owner's to write
        std::unique_ptr<File> own = p.open_own_file("OWN.TXN", for_update, Place::read_commit_record);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->read_at(0, 100, Place::read_commit_record), "record");
        continue;
      }
      Failure refused = failure_of([&] { (void)p.open_own_file("OWN.TXN", for_update, Place::mark_commit_record); });
      EXPECT_EQ(refused.number(), failure::not_own_file);
      EXPECT_EQ(refused.place(), Place::mark_commit_record);
      EXPECT_EQ(refused.subject(), "OWN.TXN");
      EXPECT_EQ(refused.reason(), c.reason);
    }
  }
  EXPECT_EQ(p.open_own_file("NONE.TXN", false, Place::read_commit_record), nullptr);
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform's files are all the running user's";
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  files.set_permissions("Own.Txn", 0600);
  ASSERT_EQ(::chown(dir().at("Own.Txn").c_str(), 65534, 65534), 0);
  Failure refused = failure_of([&] { (void)p.open_own_file("OWN.TXN", false, Place::read_commit_record); });
  EXPECT_EQ(refused.number(), failure::not_own_file);
  EXPECT_EQ(refused.reason(), "it belongs to another user");
}

// --- whether a path may be written -----------------------------------------
// What is there and whether the running user may write it, told without
// writing, making or changing anything; a look that failed is never taken
// for nothing there, and a file the writes refuse is never called writable.
TEST_P(PlatformContract, WriteAccessTellsWhatTheWritesWouldMeet) {
  files.write("Queue/Q-00206O.005", "queued");
  files.write("Queue/Q-00206O.007", "kept");
  files.make_read_only("Queue/Q-00206O.007");
  struct Case {
    std::string path;
    WriteLook look;
    bool directory;
    int refusal;
  };
  const Case cases[] = {
      {"QUEUE\\Q-00206O.005", WriteLook::may_write, false, 0},
      {"queue/q-00206o.005", WriteLook::may_write, false, 0},
      {"Queue\\Q-00206O.007", WriteLook::refused, false, failure::access_refused},
      {"QUEUE\\", WriteLook::may_write, true, 0},
      {"QUEUE", WriteLook::may_write, true, 0},
      {"", WriteLook::may_write, true, 0},
      {"QUEUE\\Q-00206O.009", WriteLook::not_there, false, failure::path_not_found},
      {"NOWHERE\\", WriteLook::not_there, false, failure::path_not_found},
      {"NOWHERE\\Q-00206O.005", WriteLook::not_there, false, failure::path_not_found},
      {std::string("QUEUE\\Q-00206O.005\0X", 20), WriteLook::not_there, false, failure::path_not_found},
  };
  for (const Case& c : cases) {
    WriteAccess access = p.write_access(c.path);
    EXPECT_EQ(access.look, c.look) << c.path;
    EXPECT_EQ(access.directory, c.directory) << c.path;
    EXPECT_EQ(access.refusal, c.refusal) << c.path;
  }
  // What the look said refused, the write refuses with the same number.
  EXPECT_EQ(failure_of([&] { (void)p.open_for_update("QUEUE\\Q-00206O.007", Place::open_queue_file); }).number(),
            failure::access_refused);
  EXPECT_EQ(files.read("Queue/Q-00206O.005"), "queued");
  EXPECT_EQ(files.read("Queue/Q-00206O.007"), "kept");
  EXPECT_EQ(files.names("Queue"), (Names{"Q-00206O.005", "Q-00206O.007"}));
}

// Where the system cannot tell: a link that leads to itself on the way, a
// directory the user may not search (permissions bind for a user other
// than root); and what binds root too: an immutable file.
TEST_P(PlatformContract, WriteAccessThatCouldNotLookIsNeverNotThere) {
  if (!GetParam().on_disk) GTEST_SKIP() << "the memory platform always looks";
  files.write("Queue/Q-00206O.005", "queued");
  std::filesystem::create_directory_symlink("LOOP", dir().at("LOOP"));
  WriteAccess loop = p.write_access("LOOP\\Q-00206O.005");
  EXPECT_EQ(loop.look, WriteLook::could_not_look);
  EXPECT_EQ(loop.refusal, failure::bad_file_name);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir().at("Queue").c_str(), 0500), 0);
    WriteAccess unwritable = p.write_access("QUEUE\\");
    ASSERT_EQ(::chmod(dir().at("Queue").c_str(), 0), 0);
    WriteAccess unsearchable = p.write_access("QUEUE\\Q-00206O.005");
    ASSERT_EQ(::chmod(dir().at("Queue").c_str(), 0755), 0);
    EXPECT_EQ(unwritable.look, WriteLook::refused);
    EXPECT_TRUE(unwritable.directory);
    EXPECT_EQ(unsearchable.look, WriteLook::could_not_look);
    EXPECT_EQ(unsearchable.refusal, failure::access_refused);
    return;
  }
  const std::string file = dir().at("Queue/Q-00206O.005").string();
  if (std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "root may write any file here, and chattr +i is not possible on this file system";
  WriteAccess immutable = p.write_access("QUEUE\\Q-00206O.005");
  (void)std::system(("chattr -i '" + file + "'").c_str());
  EXPECT_EQ(immutable.look, WriteLook::refused);
  EXPECT_EQ(immutable.refusal, failure::access_refused);
}

INSTANTIATE_TEST_SUITE_P(Platforms, PlatformContract, ::testing::ValuesIn(factories),
                         [](const ::testing::TestParamInfo<Factory>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace zandrell
