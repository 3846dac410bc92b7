#include "platform/win32_run_lock.h"

#include "platform/win32_api.h"
#include "platform/win32_failure.h"

namespace zandrell::win32 {
namespace {

// The locked byte: 2^62, beyond the end of any log.
constexpr DWORD locked_offset_high = 0x40000000;

class Win32RunLock final : public RunLock {
 public:
  explicit Win32RunLock(HANDLE handle) : handle_(handle) {}
  // Closing the handle lets go of its lock, as the end of the process does.
  ~Win32RunLock() override { ::CloseHandle(handle_); }
  Win32RunLock(const Win32RunLock&) = delete;
  Win32RunLock& operator=(const Win32RunLock&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<RunLock> lock_run(const std::wstring& path, bool wait, Place place) {
  // Read access is enough to lock; the file's bytes are never touched.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail_with_last_error(place);
  auto lock = std::make_unique<Win32RunLock>(handle);
  OVERLAPPED at{};
  at.OffsetHigh = locked_offset_high;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  for (;;) {
    if (::LockFileEx(handle, flags, 0, 1, 0, &at)) return lock;
    DWORD error = ::GetLastError();
    // A waiting LockFileEx may still meet a lock held from outside the
    // system's own (another system's lock on a shared file, as Wine shows
    // a POSIX process's) as a conflict at once: it is asked again, a
    // quarter of a second later, until the lock is free.
    if (error == ERROR_LOCK_VIOLATION) {
      if (!wait) return nullptr;
      ::Sleep(250);
      continue;
    }
    // A file system without locks: the run goes on unlocked.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return lock;
    fail(error, place);
  }
}

}  // namespace zandrell::win32
