#include "platform/win32_directory_lock.h"

#include <cstdio>

#include "platform/win32_api.h"
#include "platform/win32_failure.h"
#include "platform/win32_file.h"

namespace zandrell::win32 {
namespace {

// No lock on a directory's handle leaves other programs' opens alone, and
// a lock file would be left behind by a killed run: the lock is a kernel
// object instead, which is on no disk and goes with the last handle. A
// mutex rather than a semaphore: a run that dies holding it leaves it
// abandoned, and the next owner gets it, where a semaphore would stay
// taken for as long as any waiting run kept a handle.
class DirectoryMutex final : public RunLock {
 public:
  explicit DirectoryMutex(HANDLE mutex) : mutex_(mutex) {}
  ~DirectoryMutex() override {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  DirectoryMutex(const DirectoryMutex&) = delete;
  DirectoryMutex& operator=(const DirectoryMutex&) = delete;

 private:
  HANDLE mutex_;
};

// Closes a handle on every path.
struct ClosedHandle {
  HANDLE handle;
  ~ClosedHandle() { ::CloseHandle(handle); }
};

// Global\: a mailer that runs as a service and a job that the task
// scheduler starts in a user's session share the directories, and only
// this namespace is the same for both. Making a mutex there needs no
// privilege (only file mappings do).
std::wstring mutex_name(const FileIdentity& directory) {
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\Zandrell-directory-%08llx-%016llx",
                static_cast<unsigned long long>(directory.volume), static_cast<unsigned long long>(directory.index));
  return name;
}

}  // namespace

LockAttempt lock_directory(const std::wstring& directory, Place place, std::string_view name) {
  // The directory is opened only to ask which it is, sharing everything,
  // and closed again: nothing stands in another program's way.
  HANDLE handle = ::CreateFileW(directory.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    // Not there, or not to be opened by this user: the steps that use it
    // say so.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
        error == ERROR_ACCESS_DENIED)
      return {LockAttempt::Outcome::not_there, nullptr, 0, {}};
    fail(error, place, name);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  {
    ClosedHandle opened{handle};
    if (!::GetFileInformationByHandle(handle, &information)) fail_with_last_error(place, name);
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return {LockAttempt::Outcome::not_there, nullptr, 0, {}};
  const FileIdentity identity = facts_of(&information).identity;

  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name(identity).c_str());
  if (mutex == nullptr) {
    DWORD error = ::GetLastError();
    // Another user's run made the mutex and holds it (or asks for it at
    // this moment): its security lets only that user open it.
    if (error == ERROR_ACCESS_DENIED) return {LockAttempt::Outcome::busy, nullptr, 0, identity};
    fail(error, place, name);
  }
  switch (::WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // the run that held it ended without letting go
      return {LockAttempt::Outcome::held, std::make_unique<DirectoryMutex>(mutex), 0, identity};
    case WAIT_TIMEOUT:
      ::CloseHandle(mutex);
      return {LockAttempt::Outcome::busy, nullptr, 0, identity};
    default: {
      DWORD error = ::GetLastError();
      ::CloseHandle(mutex);
      fail(error, place, name);
    }
  }
}

}  // namespace zandrell::win32
