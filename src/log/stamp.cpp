#include "log/stamp.h"

#include <cstdio>

namespace zandrell {

std::string date_stamp(const ClockReading& clock) {
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", clock.month, clock.day, clock.year);
  std::string full = date;  // mm-dd-yyyy
  return full.substr(0, 6) + full.substr(full.size() - 2) + " ";
}

std::string time_text(const ClockReading& clock) {
  int seconds = (clock.hour * 60 + clock.minute) * 60 + clock.second + (clock.hundredths >= 50 ? 1 : 0);
  seconds %= 24 * 60 * 60;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace zandrell
