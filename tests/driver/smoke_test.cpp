#include <gtest/gtest.h>

#include "driver/main_sequence.h"
#include "platform/system_platform.h"
#include "support/scratch_directory.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

TEST(Smoke, TestPlatformLogsCalls) {
  ScratchDirectory dir;
  auto real = make_system_platform({}, dir.path().string());
  TestPlatform platform(*real);
  EXPECT_EQ(run_program(platform, {}), RunResult::no_configuration);
  EXPECT_NE(platform.screen().find("ZANDRELL.CFG was not found"), std::string::npos);
  EXPECT_TRUE(dir.exists("ZANDRELL.LOG"));
}

}  // namespace
}  // namespace zandrell::testing
