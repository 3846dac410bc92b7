// The POSIX platform's count of the files the process may still open, under
// a lowered limit: exactly that many opens succeed, and the next one is the
// failure "too many files open".

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

TEST(PosixLimits, FilesLeftToOpenAreExactlyTheOpensThatSucceed) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime opens a pipe to check memory it reports on, and
  // a process with no descriptor left makes it report objects that are fine.
  GTEST_SKIP() << "a sanitizer build needs descriptors of its own";
#endif
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 64) GTEST_SKIP() << "the hard limit is below 64";
  ScratchDirectory dir;
  auto platform = make_system_platform({}, dir.path().string());

  struct rlimit lowered = saved;
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::size_t left = platform->files_left_to_open();
  std::vector<std::unique_ptr<File>> open;
  int failure_number = 0;
  try {
    for (std::size_t i = 0; i <= left; ++i)
      open.push_back(platform->open_for_update("F" + std::to_string(i) + ".TXT", Place::open_queue_file));
  } catch (const Failure& failure) {
    failure_number = failure.number();
  }
  std::size_t left_at_the_end = platform->files_left_to_open();
  std::size_t opened = open.size();
  open.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_GT(left, 0u);
  EXPECT_LT(left, 64u);
  EXPECT_EQ(opened, left);
  EXPECT_EQ(failure_number, failure::too_many_files);
  EXPECT_EQ(left_at_the_end, 0u);
}

}  // namespace
}  // namespace zandrell::testing
