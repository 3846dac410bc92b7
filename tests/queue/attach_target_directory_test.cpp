// The TIC target directory's names are read once; a read that could not
// look is a failure at the copy's place, and is asked again by the next
// copy, never kept as a directory that holds nothing (a copy would then be
// made beside a file of its name in other letter case).

#include "queue/attach_target_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_platform.h"

namespace zandrell::testing {
namespace {

TEST(AttachTargetDirectory, AListingThatCouldNotLookFailsAtTheCopysPlaceAndIsReadAgain) {
  ScratchPlatform world;
  world.dir.write("TICOUT/COPY.TIC", "old");
  AttachTargetDirectory target(world.platform, "TICOUT\\");

  world.platform.fail_call(1, failure::device_io);
  try {
    (void)target.create_new("copy.tic.zr$", 0644, Place::create_copy);
    ADD_FAILURE() << "a listing that failed was taken for an empty directory";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), failure::device_io);
    EXPECT_EQ(failure.place(), Place::create_copy);
  }
  EXPECT_EQ(target.remove("other.tic"), RemoveOutcome::not_found) << "a delete asks no listing and never throws";

  target.create_new("copy.tic.zr$", 0644, Place::create_copy)->write_at(0, "new", Place::write_copy);
  target.rename("copy.tic.zr$", "copy.tic", Place::replace_copy);
  EXPECT_EQ(world.dir.names("TICOUT"), std::vector<std::string>{"COPY.TIC"});
  EXPECT_EQ(world.dir.read("TICOUT/COPY.TIC"), "new");
}

}  // namespace
}  // namespace zandrell::testing
