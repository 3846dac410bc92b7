#include "platform/failure.h"

#include <string>

namespace zandrell {

Failure::Failure(int number, Place place)
    : std::runtime_error("Error " + std::to_string(number) + " at pgm-ctr: " +
                         std::to_string(static_cast<int>(place))),
      number_(number),
      place_(place) {}

}  // namespace zandrell
