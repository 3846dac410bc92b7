#include "platform/posix_failure.h"

#include <cerrno>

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

void fail(int error, Place place) { throw Failure(failure_number(error), place); }

}  // namespace zandrell::posix
