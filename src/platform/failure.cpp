#include "platform/failure.h"

namespace zandrell {

Failure::Failure(int number, Place place, std::string subject, std::string reason)
    : std::runtime_error("Error " + std::to_string(number) + " at pgm-ctr: " +
                         std::to_string(static_cast<int>(place))),
      number_(number),
      place_(place),
      subject_(std::move(subject)),
      reason_(std::move(reason)) {}

// The texts of glibc's strerror for the errno that posix_failure.cpp maps
// first to each number, so that a sysop reads the same words on every system.
std::string_view reason_of_number(int number) {
  switch (number) {
    case failure::out_of_memory: return "Cannot allocate memory";
    case failure::file_not_found: case failure::path_not_found: return "No such file or directory";
    case failure::not_regular_file: return "Not a regular file";
    case failure::device_io: return "Input/output error";
    case failure::file_exists: return "File exists";
    case failure::disk_full: return "No space left on device";
    case failure::bad_file_name: return "Invalid file name";
    case failure::too_many_files: return "Too many open files";
    case failure::device_unavailable: return "No such device";
    case failure::write_protected: return "Read-only file system";
    case failure::access_refused: return "Permission denied";
    default: return "";
  }
}

}  // namespace zandrell
