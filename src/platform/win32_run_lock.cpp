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

// A directory, a device or a pipe at the log's name ends the run at once.
[[noreturn]] void fail_not_regular(Place place, std::string_view name) {
  throw Failure(failure::not_regular_file, place, std::string(name),
                std::string(reason_of_number(failure::not_regular_file)));
}

void check_log_is_regular(const std::wstring& path, Place place, std::string_view name) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    fail_not_regular(place, name);
}

// True when the file at `path` is still the one `locked` has open. Where
// the system keeps the share mode, nothing can have renamed it since the
// open; a file system that does not (a network share, Wine beside POSIX
// programs) may have.
bool still_at_path(const std::wstring& path, HANDLE locked, Place place, std::string_view name) {
  HANDLE now = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (now == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return false;
    fail(error, place, name);
  }
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  bool read = ::GetFileInformationByHandle(locked, &a) && ::GetFileInformationByHandle(now, &b);
  DWORD error = ::GetLastError();
  ::CloseHandle(now);
  if (!read) fail(error, place, name);
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A log that keeps being renamed away as it is locked is no log to lock
// now: after these tries the answer is busy, and the caller's wait, with
// its pause and its bound, tries again.
constexpr int tries_at_path = 8;

}  // namespace

LockAttempt lock_run(const std::wstring& path, Place place, std::string_view name) {
  check_log_is_regular(path, place, name);
  for (int attempt = 0; attempt < tries_at_path; ++attempt) {
    // Read access is enough to lock; the file's bytes are never touched.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_with_last_error(place, name);
    auto lock = std::make_unique<Win32RunLock>(handle);
    if (::GetFileType(handle) != FILE_TYPE_DISK) fail_not_regular(place, name);
    OVERLAPPED at{};
    at.OffsetHigh = locked_offset_high;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return {LockAttempt::Outcome::busy, nullptr, 0};
      // A file system without locks.
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return {LockAttempt::Outcome::no_locks, nullptr, failure_number(error)};
      fail(error, place, name);
    }
    // Locked a log that another program renamed away meanwhile: let go,
    // and try the file now at the path.
    if (still_at_path(path, handle, place, name)) return {LockAttempt::Outcome::held, std::move(lock), 0};
  }
  return {LockAttempt::Outcome::busy, nullptr, 0};
}

}  // namespace zandrell::win32
