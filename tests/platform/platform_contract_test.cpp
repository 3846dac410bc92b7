// What every platform promises the program, run against the POSIX platform
// and against the test platform that decorates it: the unit tests are only
// as good as the test platform's likeness to the real one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell {
namespace {

using testing::ScratchDirectory;
using testing::TestPlatform;

// A platform working in a scratch directory, with whatever it decorates.
struct PlatformUnderTest {
  std::unique_ptr<Platform> real;
  std::unique_ptr<TestPlatform> decorator;
  Platform& platform() { return decorator ? *decorator : *real; }
};

struct Factory {
  std::string name;
  std::function<PlatformUnderTest(const std::string& directory)> make;
};

const Factory factories[] = {
    {"Posix", [](const std::string& d) { return PlatformUnderTest{make_system_platform({}, d), nullptr}; }},
    {"TestOverPosix",
     [](const std::string& d) {
       PlatformUnderTest p{make_system_platform({}, d), nullptr};
       p.decorator = std::make_unique<TestPlatform>(*p.real);
       return p;
     }},
};

class PlatformContract : public ::testing::TestWithParam<Factory> {
 protected:
  PlatformContract() : under_(GetParam().make(dir.path().string())), p(under_.platform()) {}

  void read_only(std::string_view name) { ASSERT_EQ(::chmod(dir.at(name).c_str(), 0444), 0); }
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

  ScratchDirectory dir;

 private:
  PlatformUnderTest under_;

 protected:
  Platform& p;
};

using Names = std::vector<std::string>;

TEST_P(PlatformContract, FindFilesGivesOrdinaryFilesInNaturalOrder) {
  for (const char* name : {"10.MSG", "2.MSG", "1.msg", "a.Msg", "RO.MSG", "OTHER.TXT", ".HIDDEN.MSG"})
    dir.write(std::string("NetMail/") + name, "x");
  read_only("NetMail/RO.MSG");
  dir.make_directory("NetMail/DIR.MSG");
  std::filesystem::create_symlink("2.MSG", dir.at("NetMail/LINK.MSG"));
  std::filesystem::create_symlink("NOTHING", dir.at("NetMail/BROKEN.MSG"));
  std::filesystem::create_directory_symlink("DIR.MSG", dir.at("NetMail/DIRLINK.MSG"));

  const Names expected = {"1.msg", "2.MSG", "10.MSG", "a.Msg", "LINK.MSG", "RO.MSG"};
  EXPECT_EQ(p.find_files("NetMail\\*.MSG"), expected);
  EXPECT_EQ(p.find_files("netmail\\*.msg"), expected);
  EXPECT_EQ(p.find_files("NETMAIL/*.mSg"), expected);
  EXPECT_EQ(p.find_files("NetMail\\?.MSG"), (Names{"1.msg", "2.MSG", "a.Msg"}));
  EXPECT_EQ(p.find_files("netmail\\other.txt"), Names{"OTHER.TXT"});
  EXPECT_EQ(p.find_files("NOWHERE\\*.MSG"), Names{});
  EXPECT_EQ(p.find_files("NetMail\\10.MSG\\*"), Names{});
}

TEST_P(PlatformContract, FindFilesInTheCurrentAndAnAbsoluteDirectory) {
  dir.write("zandrell.cfg", "x");
  dir.make_directory("ZANDRELL.DIR");
  EXPECT_EQ(p.find_files("ZANDRELL.CFG"), Names{"zandrell.cfg"});
  EXPECT_EQ(p.find_files("ZANDRELL.*"), Names{"zandrell.cfg"});
  EXPECT_EQ(p.find_files(dir.path().string() + "/*.CFG"), Names{"zandrell.cfg"});
}

TEST_P(PlatformContract, PathsAreFoundWhateverTheirCaseAndSeparators) {
  dir.write("NetMail/Sub/File.Txt", "found");
  for (const char* path : {"NetMail/Sub/File.Txt", "NETMAIL\\SUB\\FILE.TXT", "netmail/sub/file.txt",
                           "NetMail\\sub/FILE.txt"})
    EXPECT_EQ(contents(path), "found") << path;
  std::string absolute = dir.path().string() + "\\NETMAIL\\SUB\\FILE.TXT";
  EXPECT_EQ(contents(absolute), "found");
  EXPECT_EQ(contents("NetMail/Sub/Missing.Txt"), "<none>");
  EXPECT_EQ(contents("Nowhere/File.Txt"), "<none>");
  EXPECT_EQ(contents("NetMail/Sub/File.Txt/x"), "<none>");
}

TEST_P(PlatformContract, ExactNameWinsOverOneThatDiffersInCase) {
  dir.write("CASE.TXT", "upper");
  dir.write("case.txt", "lower");
  EXPECT_EQ(contents("CASE.TXT"), "upper");
  EXPECT_EQ(contents("case.txt"), "lower");
  std::string either = contents("Case.Txt");
  EXPECT_TRUE(either == "upper" || either == "lower") << either;
}

TEST_P(PlatformContract, NewFileIsCreatedUnderTheNameAsGiven) {
  dir.make_directory("Queue");
  dir.write("Queue/Old.Txt", "old");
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
  EXPECT_EQ(dir.names("Queue"), (Names{"Copy.Tic", "New.Log", "Old.Txt"}));
  EXPECT_EQ(dir.read("Queue/New.Log"), "new");
  EXPECT_EQ(dir.read("Queue/Old.Txt"), "older");
  EXPECT_EQ(dir.read("Queue/Copy.Tic"), "copy");
}

TEST_P(PlatformContract, ReadAndWriteAtPositions) {
  auto file = p.open_for_update("DATA.BIN", Place::open_queue_file);
  EXPECT_EQ(file->length(Place::write_queue_file), 0u);
  file->write_at(0, "abcdef", Place::write_queue_file);
  file->write_at(2, "XY", Place::write_queue_file);
  EXPECT_EQ(file->read_at(1, 4, Place::read_message), "bXYe");
  EXPECT_EQ(file->read_at(4, 100, Place::read_message), "ef");
  EXPECT_EQ(file->read_at(6, 10, Place::read_message), "");
  EXPECT_EQ(dir.read("DATA.BIN"), "abXYef");  // on disk at once
  auto created = p.create_file("DATA.BIN", Place::create_copy);
  EXPECT_EQ(created->length(Place::write_copy), 0u);
}

TEST_P(PlatformContract, WritingIsRefusedForReadOnlyFilesAndMissingDirectories) {
  dir.write("RO.LOG", "kept");
  read_only("RO.LOG");
  Failure f = failure_of([&] { (void)p.open_for_update("ro.log", Place::open_log); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::open_log);
  f = failure_of([&] { (void)p.create_file("RO.LOG", Place::create_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::create_copy);
  EXPECT_EQ(dir.read("RO.LOG"), "kept");

  f = failure_of([&] { (void)p.open_for_update("NOWHERE\\Q.LOG", Place::open_queue_file); });
  EXPECT_EQ(f.number(), 76);
  EXPECT_EQ(f.place(), Place::open_queue_file);
  f = failure_of([&] { p.flush_directory("NOWHERE\\", Place::flush_queue_directory); });
  EXPECT_EQ(f.number(), 76);
  EXPECT_FALSE(dir.exists("NOWHERE"));

  p.flush_directory("", Place::flush_queue_directory);
  dir.make_directory("Queue");
  p.flush_directory("QUEUE\\", Place::flush_queue_directory);
}

TEST_P(PlatformContract, RemoveFileTellsWhatHappened) {
  dir.write("NetMail/1.MSG", "x");
  dir.write("NetMail/2.MSG", "x");
  read_only("NetMail/2.MSG");
  EXPECT_EQ(p.remove_file("NETMAIL\\1.msg"), RemoveOutcome::removed);
  EXPECT_FALSE(dir.exists("NetMail/1.MSG"));
  EXPECT_EQ(p.remove_file("NetMail\\1.MSG"), RemoveOutcome::not_found);
  EXPECT_EQ(p.remove_file("Nowhere\\1.MSG"), RemoveOutcome::not_found);
  EXPECT_EQ(p.remove_file("NetMail\\2.MSG"), RemoveOutcome::refused);
  EXPECT_TRUE(dir.exists("NetMail/2.MSG"));
}

TEST_P(PlatformContract, RenameReplacesTheTarget) {
  dir.write("Out/NEW.$$$", "new");
  dir.write("Out/FILE.TIC", "old");
  p.rename_file("OUT\\new.$$$", "OUT\\file.tic", Place::replace_copy);
  EXPECT_EQ(dir.names("Out"), Names{"FILE.TIC"});
  EXPECT_EQ(dir.read("Out/FILE.TIC"), "new");

  dir.write("Out/NEXT.$$$", "next");
  read_only("Out/FILE.TIC");
  Failure f = failure_of([&] { p.rename_file("Out\\NEXT.$$$", "Out\\FILE.TIC", Place::replace_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::replace_copy);
  EXPECT_EQ(dir.read("Out/FILE.TIC"), "new");
}

TEST_P(PlatformContract, NewNamesAreMadeAsWrittenAndAFileThereAfterAllIsReplaced) {
  dir.make_directory("Out");
  {
    auto file = p.create_new_file("OUT\\Copy.Tic.ZR$", Place::create_copy);
    file->write_at(0, "copy", Place::write_copy);
  }
  p.rename_file_to_new_name("OUT\\Copy.Tic.ZR$", "OUT\\Copy.Tic", Place::replace_copy);
  EXPECT_EQ(dir.names("Out"), Names{"Copy.Tic"});
  EXPECT_EQ(dir.read("Out/Copy.Tic"), "copy");

  // Names the caller took for new are there after all, as written.
  dir.write("Out/THERE.TIC", "old");
  EXPECT_EQ(p.create_new_file("Out\\THERE.TIC", Place::create_copy)->length(Place::write_copy), 0u);
  dir.write("Out/NEXT.$$$", "next");
  p.rename_file_to_new_name("Out\\NEXT.$$$", "Out\\Copy.Tic", Place::replace_copy);
  EXPECT_EQ(dir.read("Out/Copy.Tic"), "next");
  dir.write("Out/RO.TIC", "kept");
  read_only("Out/RO.TIC");
  Failure f = failure_of([&] { (void)p.create_new_file("Out\\RO.TIC", Place::create_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::create_copy);
  f = failure_of([&] { p.rename_file_to_new_name("Out\\THERE.TIC", "Out\\RO.TIC", Place::replace_copy); });
  EXPECT_EQ(f.number(), 75);
  EXPECT_EQ(f.place(), Place::replace_copy);
  EXPECT_EQ(dir.read("Out/RO.TIC"), "kept");
  EXPECT_EQ(dir.names("Out"), (Names{"Copy.Tic", "RO.TIC", "THERE.TIC"}));

  f = failure_of([&] { (void)p.create_new_file("NOWHERE\\X.TIC", Place::create_copy); });
  EXPECT_EQ(f.number(), 76);
  f = failure_of([&] { p.rename_file_to_new_name("Out\\THERE.TIC", "NOWHERE\\X.TIC", Place::replace_copy); });
  EXPECT_EQ(f.number(), 76);
}

TEST_P(PlatformContract, ModifiedTimeRoundTripsAtFullPrecision) {
  dir.write("A.TIC", "a");
  dir.write("B.TIC", "b");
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

TEST_P(PlatformContract, AnOpenFileTellsItsLengthAndWhetherItIsReadOnly) {
  dir.write("RW.TXT", "abc");
  dir.write("RO.TXT", "x");
  read_only("RO.TXT");
  FileFacts writable = p.open_for_reading("rw.txt", Place::read_message)->facts(Place::read_message);
  EXPECT_EQ(writable.length, 3u);
  EXPECT_FALSE(writable.read_only);
  FileFacts read_only = p.open_for_reading("ro.TXT", Place::read_message)->facts(Place::read_message);
  EXPECT_EQ(read_only.length, 1u);
  EXPECT_TRUE(read_only.read_only);
}

INSTANTIATE_TEST_SUITE_P(Platforms, PlatformContract, ::testing::ValuesIn(factories),
                         [](const ::testing::TestParamInfo<Factory>& info) { return info.param.name; });

}  // namespace
}  // namespace zandrell
