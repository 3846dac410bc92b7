#include "platform/win32_write_access.h"

#include "platform/win32_api.h"
#include "platform/win32_failure.h"

namespace zandrell::win32 {

WriteAccess write_access(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {WriteLook::not_there, false, failure::path_not_found};
    return {WriteLook::could_not_look, false, failure_number(error)};
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The read-only attribute of a directory means nothing to the files in it.
  if (!directory && (attributes & FILE_ATTRIBUTE_READONLY))
    return {WriteLook::refused, false, failure::access_refused};
  // Shared every way, so that the look keeps no other program out; opened
  // as it is, so that nothing is made, cut or given a new time.
  HANDLE handle = ::CreateFileW(path.c_str(), directory ? FILE_ADD_FILE : GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                directory ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return {WriteLook::may_write, directory, 0};
  }
  DWORD error = ::GetLastError();
  switch (error) {
    case ERROR_ACCESS_DENIED: return {WriteLook::refused, directory, failure::access_refused};
    case ERROR_WRITE_PROTECT: return {WriteLook::read_only_volume, directory, failure::write_protected};
    // A sharing violation: another program holds it, and whether this user
    // may write it was never asked.
    default: return {WriteLook::could_not_look, directory, failure_number(error)};
  }
}

}  // namespace zandrell::win32
