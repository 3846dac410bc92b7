#include "platform/posix_failure.h"

#include <cerrno>
#include <cstring>

namespace zandrell::posix {

// The one place where a system error becomes a failure number.
int failure_number(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return failure::path_not_found;
    case EACCES: case EPERM: case EISDIR: case EBUSY: case ETXTBSY: return failure::access_refused;
    case EROFS: return failure::write_protected;
    case ENOSPC: case EDQUOT: case EFBIG: return failure::disk_full;
    case EMFILE: case ENFILE: return failure::too_many_files;
    case EIO: return failure::device_io;
    case EEXIST: return failure::file_exists;
    case ENAMETOOLONG: case EINVAL: case ELOOP: return failure::bad_file_name;
    case ENXIO: case ENODEV: return failure::device_unavailable;
    case ENOMEM: return failure::out_of_memory;
    default: return failure::internal;
  }
}

namespace {

// strerror_r as glibc declares it (the text returned) and as POSIX does
// (the text put in the buffer). strerror itself may share one buffer
// between the threads of a batch.
[[maybe_unused]] const char* text_of(const char* returned, const char*) { return returned; }
[[maybe_unused]] const char* text_of(int, const char* buffer) { return buffer; }

}  // namespace

std::string reason_of_error(int error) {
  char buffer[128] = "";
  return text_of(::strerror_r(error, buffer, sizeof buffer), buffer);
}

void fail(int error, Place place, std::string_view subject) {
  throw Failure(failure_number(error), place, std::string(subject), reason_of_error(error));
}

}  // namespace zandrell::posix
