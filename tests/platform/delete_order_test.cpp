// The POSIX delete batch starts its deletes in the order of the files'
// identities, whatever order their names were given in, and still says
// what became of each file at its own place in the batch. No look comes
// before a delete's rename: a file changed since its reading, or made
// read-only, is renamed too, and given its name back untouched.

#ifdef __linux__

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell {
namespace {

// The names the kernel saw renamed in `dir`, away (to the private names)
// and back, in the order it saw them, the private names left out.
class RenameWatch {
 public:
  explicit RenameWatch(const std::filesystem::path& dir) : fd_(::inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
  }
  ~RenameWatch() { ::close(fd_); }
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;
  struct Renames {
    std::vector<std::string> away, back;
  };
  Renames renamed() {
    Renames names;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
      for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
        const inotify_event* event = reinterpret_cast<inotify_event*>(at);
        std::string name = event->name;
        if (!name.starts_with("ZR")) ((event->mask & IN_MOVED_FROM) ? names.away : names.back).push_back(name);
      }
    return names;
  }

 private:
  int fd_;
};

// Files made in one order and given to one thread's batch in another, one
// of them changed since it was read and one read-only: the deletes go in
// the order of the identities, each outcome stays at its own place, and
// the two files kept are the very files, as they were.
TEST(PosixDeleteBatch, DeletesInTheOrderOfTheFilesIdentitiesAndSaysEachOutcomeAtItsOwnPlace) {
  testing::ScratchDirectory dir;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back(std::to_string(i * 7 % 40) + ".MSG");  // made in this order
    std::ofstream(dir.path() / names.back()) << "x";
  }
  std::sort(names.begin(), names.end());  // given to the batch in this one
  ::setenv("ZANDRELL_BATCH_THREADS", "1", 1);
  std::unique_ptr<Platform> platform = make_system_platform({}, dir.path().string());
  ::unsetenv("ZANDRELL_BATCH_THREADS");
  std::vector<FileFacts> as_read;
  for (const std::string& name : names)
    as_read.push_back(platform->open_for_reading(name, Place::read_message)->facts(Place::read_message));
  const std::size_t changed = 3, read_only = 17;
  std::ofstream(dir.path() / names[changed], std::ios::app) << "y";
  std::filesystem::permissions(dir.path() / names[read_only], std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  struct stat kept_before[2];
  ASSERT_EQ(::stat((dir.path() / names[changed]).c_str(), &kept_before[0]), 0);
  ASSERT_EQ(::stat((dir.path() / names[read_only]).c_str(), &kept_before[1]), 0);
  std::vector<FileToRemove> batch;
  for (std::size_t i = 0; i < names.size(); ++i) batch.push_back({{}, names[i], &as_read[i]});

  RenameWatch watch(dir.path());
  platform->remove_files_as_read(batch);

  std::map<FileIdentity, std::string> by_identity;
  for (std::size_t i = 0; i < names.size(); ++i) by_identity[as_read[i].identity] = names[i];
  std::vector<std::string> expected;
  for (const auto& [identity, name] : by_identity) expected.push_back(name);
  RenameWatch::Renames renames = watch.renamed();
  EXPECT_EQ(renames.away, expected);
  std::vector<std::string> put_back = {names[changed], names[read_only]};
  std::sort(renames.back.begin(), renames.back.end());
  EXPECT_EQ(renames.back, put_back);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    RemoveOutcome outcome = i == changed     ? RemoveOutcome::changed
                            : i == read_only ? RemoveOutcome::refused
                                             : RemoveOutcome::removed;
    EXPECT_EQ(batch[i].outcome, outcome) << names[i];
    EXPECT_EQ(batch[i].stands_at, "") << names[i];
  }
  EXPECT_EQ(dir.names(), put_back);
  for (std::size_t k = 0; k < 2; ++k) {
    struct stat now;
    ASSERT_EQ(::stat((dir.path() / put_back[k]).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, kept_before[k].st_ino) << put_back[k];
    EXPECT_EQ(now.st_size, kept_before[k].st_size) << put_back[k];
    EXPECT_EQ(now.st_mode, kept_before[k].st_mode) << put_back[k];
    EXPECT_EQ(now.st_mtim.tv_nsec, kept_before[k].st_mtim.tv_nsec) << put_back[k];
    EXPECT_EQ(now.st_mtim.tv_sec, kept_before[k].st_mtim.tv_sec) << put_back[k];
  }
}

}  // namespace
}  // namespace zandrell

#endif
