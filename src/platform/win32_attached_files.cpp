#include "platform/win32_attached_files.h"

#include "platform/win32_api.h"
#include "platform/win32_failure.h"
#include "platform/win32_file.h"

namespace zandrell::win32 {
namespace {

// What keeps a file from being a source as itself: a link or mount point
// (a reparse point, opened as itself), a directory, a device, and the
// files a directory search does not list.
constexpr DWORD not_a_source = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The errors that say nothing is there, or nothing a name can reach.
bool says_not_there(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY || error == ERROR_FILENAME_EXCED_RANGE;
}

std::uint32_t permissions_for(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666; }

}  // namespace

// The handle is opened on the reparse point itself, never on what it
// points at, and everything else is asked of the open handle: nothing can
// take the source's place in between.
AttachedSource open_attached_source(const std::wstring& path, std::string_view name) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {says_not_there(::GetLastError()) ? SourceLook::not_there : SourceLook::could_not_look, nullptr, 0};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return {};
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) {
    ::CloseHandle(handle);
    return {SourceLook::could_not_look, nullptr, 0};
  }
  if (information.dwFileAttributes & not_a_source) {
    ::CloseHandle(handle);
    return {};
  }
  return {SourceLook::found, make_file(handle, name), permissions_for(information.dwFileAttributes)};
}

// CREATE_NEW fails on any name that is there, a link included.
std::unique_ptr<File> create_exclusive(const std::wstring& path, Place place, std::string_view name) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return make_file(handle, name);
  DWORD error = ::GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return nullptr;
  fail(error, place, name);
}

std::optional<std::uint32_t> permissions_of(const std::wstring& path, Place place, std::string_view name) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return permissions_for(attributes);
  DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
  fail(error, place, name);
}

}  // namespace zandrell::win32
