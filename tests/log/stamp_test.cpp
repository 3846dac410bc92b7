#include "log/stamp.h"

#include <gtest/gtest.h>

namespace zandrell {
namespace {

TEST(Stamp, DateIsMonthDayAndTwoYearDigitsWithLeadingZeros) {
  const std::pair<ClockReading, std::string> cases[] = {
      {{1993, 6, 30}, "06-30-93 "},
      {{2005, 1, 2}, "01-02-05 "},
      {{2000, 12, 31}, "12-31-00 "},
      {{1999, 11, 9}, "11-09-99 "},
  };
  for (const auto& [clock, text] : cases) EXPECT_EQ(date_stamp(clock), text) << clock.year;
}

TEST(Stamp, TimeRoundsHalfSecondsUpWithCarry) {
  struct Case {
    int hour, minute, second, hundredths;
    std::string text;
  };
  const Case cases[] = {
      {12, 34, 56, 50, "12:34:57"}, {12, 34, 56, 49, "12:34:56"}, {12, 34, 56, 99, "12:34:57"},
      {9, 5, 3, 0, "09:05:03"},     {12, 34, 59, 50, "12:35:00"}, {12, 59, 59, 50, "13:00:00"},
      {23, 59, 59, 49, "23:59:59"}, {23, 59, 59, 50, "00:00:00"}, {0, 0, 0, 0, "00:00:00"},
  };
  for (const Case& c : cases) {
    ClockReading clock{1993, 6, 30, c.hour, c.minute, c.second, c.hundredths};
    EXPECT_EQ(time_text(clock), c.text) << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths;
  }
}

}  // namespace
}  // namespace zandrell
