#include "config/number_conversion.h"

#include <gtest/gtest.h>

TEST(Smoke, Builds) { EXPECT_EQ(zandrell::to_column_integer("5"), 5); }
