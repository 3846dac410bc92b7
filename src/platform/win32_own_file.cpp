#include "platform/win32_own_file.h"

#include "platform/win32_api.h"
#include "platform/win32_failure.h"
#include "platform/win32_file.h"
#include "platform/win32_file_owner.h"

namespace zandrell::win32 {
namespace {

// What keeps a file from being the program's own regular file: a link or
// mount point (a reparse point, opened as itself), a directory, a device.
constexpr DWORD not_regular_attributes = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

[[noreturn]] void not_regular(std::string_view name, Place place) {
  throw Failure(failure::not_regular_file, place, std::string(name),
                std::string(reason_of_number(failure::not_regular_file)));
}

}  // namespace

// The handle is opened on a reparse point itself, never on what it points
// at, and everything else is asked of the open handle.
std::unique_ptr<File> open_own_file(const std::wstring& path, std::string_view name, bool for_update, Place place) {
  DWORD access = for_update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                // A directory opens too, to be refused as
                                // one below, as POSIX refuses it.
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return nullptr;
    fail(error, place, name);
  }
  std::unique_ptr<File> file = make_file(handle, name);
  if (::GetFileType(handle) != FILE_TYPE_DISK) not_regular(name, place);
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) fail_with_last_error(place, name);
  if (information.dwFileAttributes & not_regular_attributes) not_regular(name, place);
  // What another user wrote is not the run's, wherever the file system
  // can tell. Windows has no group or others' write bits to look at.
  if (!is_processes_own(handle, name, place))
    throw Failure(failure::not_own_file, place, std::string(name), "it belongs to another user");
  return file;
}

}  // namespace zandrell::win32
