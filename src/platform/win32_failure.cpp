#include "platform/win32_failure.h"

#include "platform/win32_api.h"

namespace zandrell::win32 {

int failure_number(unsigned long error) {
  switch (error) {
    // A missing file is an expected outcome wherever it can be one; where
    // it throws, a component of the path is missing, as ENOENT is on POSIX.
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME:
      return failure::path_not_found;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY: case ERROR_BUSY: case ERROR_USER_MAPPED_FILE:
    case ERROR_PRIVILEGE_NOT_HELD: case ERROR_DELETE_PENDING:
      return failure::access_refused;
    case ERROR_WRITE_PROTECT:
      return failure::write_protected;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return failure::disk_full;
    case ERROR_TOO_MANY_OPEN_FILES:
      return failure::too_many_files;
    case ERROR_CRC: case ERROR_SEEK: case ERROR_SECTOR_NOT_FOUND: case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT: case ERROR_GEN_FAILURE: case ERROR_IO_DEVICE:
      return failure::device_io;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS:
      return failure::file_exists;
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: case ERROR_CANT_RESOLVE_FILENAME:
      return failure::bad_file_name;
    // A drive letter with no drive behind it, or a drive with no disk in it.
    case ERROR_INVALID_DRIVE: case ERROR_NOT_READY: case ERROR_BAD_UNIT: case ERROR_DEV_NOT_EXIST:
      return failure::device_unavailable;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY:
      return failure::out_of_memory;
    default:
      return failure::internal;
  }
}

std::string reason_of_error(unsigned long error) {
  std::string_view words = reason_of_number(failure_number(error));
  if (!words.empty()) return std::string(words);
  return "Windows error " + std::to_string(error);
}

void fail(unsigned long error, Place place, std::string_view subject) {
  throw Failure(failure_number(error), place, std::string(subject), reason_of_error(error));
}

void fail_with_last_error(Place place, std::string_view subject) { fail(::GetLastError(), place, subject); }

}  // namespace zandrell::win32
