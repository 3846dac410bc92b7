#include "platform/win32_directory_access.h"

#include "platform/win32_api.h"

namespace zandrell::win32 {

DirectoryAccess directory_access(const std::wstring& path) {
  DirectoryAccess access;
  const std::wstring directory = path.empty() ? L"." : path;
  DWORD attributes = ::GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return access;
  access.exists = true;
  WIN32_FIND_DATAW entry;
  std::wstring pattern = directory;
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  HANDLE search = ::FindFirstFileW((pattern + L"*").c_str(), &entry);
  access.may_read = search != INVALID_HANDLE_VALUE || ::GetLastError() == ERROR_FILE_NOT_FOUND;
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
  wchar_t volume[MAX_PATH + 1];
  DWORD flags = 0;
  if (::GetVolumePathNameW(directory.c_str(), volume, MAX_PATH + 1) &&
      ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    access.read_only_volume = (flags & FILE_READ_ONLY_VOLUME) != 0;
  access.may_write = !access.read_only_volume;
  return access;
}

}  // namespace zandrell::win32
