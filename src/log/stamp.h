#pragma once
// The stamp that begins every progress line: "mm-dd-yy hh:mm:ss ".

#include <string>

#include "platform/platform.h"

namespace zandrell {

inline constexpr std::size_t stamp_length = 18;

// "mm-dd-yy " from the date of `clock`: month, day and the last two digits
// of the year, whatever the machine's country settings.
std::string date_stamp(const ClockReading& clock);

// "hh:mm:ss" from the time of `clock`; 50 hundredths or more round the
// seconds up, carrying into minutes and hours (23:59:59.50 gives 00:00:00).
std::string time_text(const ClockReading& clock);

}  // namespace zandrell
