#include "platform/win32_file_owner.h"

#include <aclapi.h>

#include <memory>
#include <vector>

#include "platform/win32_failure.h"

namespace zandrell::win32 {
namespace {

struct CloseHandle {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
struct FreeLocal {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// One class of the token's information (TokenUser, TokenOwner), in bytes
// that hold its structure; the allocation is aligned for it.
std::vector<unsigned char> token_information(HANDLE token, TOKEN_INFORMATION_CLASS what, std::string_view name,
                                             Place place) {
  DWORD size = 0;
  (void)::GetTokenInformation(token, what, nullptr, 0, &size);
  std::vector<unsigned char> bytes(size);
  if (size == 0 || !::GetTokenInformation(token, what, bytes.data(), size, &size)) fail_with_last_error(place, name);
  return bytes;
}

}  // namespace

// FILE_PERSISTENT_ACLS is what tells a file system that keeps owners
// (NTFS, ReFS) from one that gives every file the same (FAT, exFAT).
bool is_processes_own(HANDLE file, std::string_view name, Place place) {
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    fail_with_last_error(place, name);
  if ((flags & FILE_PERSISTENT_ACLS) == 0) return true;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR security = nullptr;
  DWORD error =
      ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &security);
  if (error != ERROR_SUCCESS) fail(error, place, name);
  std::unique_ptr<void, FreeLocal> held_security(security);
  if (owner == nullptr) return true;  // a file system that gives none after all

  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) fail_with_last_error(place, name);
  std::unique_ptr<void, CloseHandle> token(opened);
  std::vector<unsigned char> user = token_information(opened, TokenUser, name, place);
  std::vector<unsigned char> new_files_owner = token_information(opened, TokenOwner, name, place);
  return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) ||
         ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(new_files_owner.data())->Owner);
}

}  // namespace zandrell::win32
