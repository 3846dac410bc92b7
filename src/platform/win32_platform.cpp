// The platform on Windows (posix_platform.cpp is the POSIX side). The DOS
// conventions are the system's own here: names found whatever their letter
// case, hidden, system and read-only attributes; paths go to the system as
// win32_paths.h says.

#include <cstdlib>

#include "platform/concurrent_calls.h"
#include "platform/win32_attached_files.h"
#include "platform/nul_paths.h"
#include "platform/path_rules.h"
#include "platform/shared_rules.h"
#include "platform/system_platform.h"
#include "platform/win32_failure.h"
#include "platform/win32_file.h"
#include "platform/win32_paths.h"
#include "platform/win32_directory_access.h"
#include "platform/win32_limits.h"
#include "platform/win32_directory_lock.h"
#include "platform/win32_own_file.h"
#include "platform/win32_run_lock.h"
#include "platform/win32_screen.h"
#include "platform/win32_text.h"
#include "platform/win32_write_access.h"

#include "platform/win32_api.h"

namespace zandrell {
namespace {

using win32::fail;
using win32::fail_with_last_error;
using win32::to_wide;

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Attributes that keep a file out of every directory search.
constexpr DWORD not_ordinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_DEVICE;

// Other programs (the mailer above all) may read and write the files the
// program has open, as they could under DOS: the program takes no locks.
constexpr DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
// open_for_update_alone's wait for another program's writer: 5 seconds.
constexpr int sharing_tries = 50;
constexpr DWORD sharing_pause_milliseconds = 100;

class Win32Platform final : public Platform {
 public:
  Win32Platform(std::vector<std::string> arguments, std::string working_directory, std::size_t batch_threads)
      : arguments_(std::move(arguments)), paths_(std::move(working_directory)), batch_threads_(batch_threads) {
    // An unattended run must never wait at a dialog box: a drive without a
    // disk or a failing device becomes an error that the run reports.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  // Text written without a line end (a start-up refusal) is shown at exit.
  ~Win32Platform() override { screen_.write(line_.rest()); }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Every Windows this build runs on has the processor and memory it needs.
  SystemFacts system_facts() override { return {true, true, 686}; }

  std::string command_tail() override { return shared_rules::command_tail(arguments_); }

  void clear_screen() override { screen_.clear(); }
  void write_screen(std::string_view text) override { line_.write(text); }
  void end_screen_line() override { screen_.write(line_.end()); }
  void start_screen_line() override {
    if (!line_.at_line_start()) end_screen_line();
  }
  void beep() override { screen_.beep(); }

  ClockReading now() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds / 10};
  }

  // GetTickCount64: setting the date does not move it.
  std::int64_t steady_milliseconds() override { return static_cast<std::int64_t>(::GetTickCount64()); }

  void pause(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }

  // Only a directory seen not to be there, or a search that found no name
  // at all, is nothing found: any other error of the search is a look
  // that failed (a refused directory, a drive not ready, a failing disk).
  std::vector<std::string> find_files(std::string_view pattern, Place place) override {
    std::vector<std::string> names;
    DWORD error = search(pattern, names);
    if (error == 0) return names;
    // A name the system cannot take names no file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE ||
        !directory_may_be_there(path_rules::split_directory(pattern).directory))
      return {};
    fail(error, place, path_rules::split_directory(pattern).directory);
  }

  bool directory_exists(std::string_view directory) override {
    DWORD attributes = ::GetFileAttributesW(paths_.directory(directory).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // Nothing to do: Windows keeps a directory's names itself. The file
  // systems it writes enter a created or renamed name through their own
  // journal (NTFS) or write the directory entry as they go, and the
  // replacing rename is asked to return only once it is on disk
  // (MOVEFILE_WRITE_THROUGH). There is no call to flush a directory.
  void flush_directory(std::string_view, Place) override {}

  void flush_files(std::span<FileToFlush> files) override { flush_concurrently(crew_, *this, files, batch_threads_); }
  // Each delete holds a handle of the file while it runs.
  void remove_files_as_read(std::span<FileToRemove> files) override {
    remove_concurrently(crew_, *this, files, threads_for_descriptors(batch_threads_, files_left_to_open()));
  }

  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override {
    HANDLE handle = ::CreateFileW(wide(path).c_str(), GENERIC_READ, shared | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      if (is_missing(error)) return nullptr;
      fail(error, place, path);
    }
    return win32::make_file(handle, path);
  }

  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override {
    return open_for_writing(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, place);
  }
  // The mailer's writer opens a queue file for a moment: a run that meets
  // one waits for it rather than fail, and keeps it out while it writes.
  std::unique_ptr<File> open_for_update_alone(std::string_view path, Place place) override {
    std::wstring native_path = wide(path);
    refuse_read_only(native_path, place, path);
    for (int tries = 1;; ++tries) {
      HANDLE handle = ::CreateFileW(native_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) return win32::make_file(handle, path);
      DWORD error = ::GetLastError();
      if (error != ERROR_SHARING_VIOLATION || tries == sharing_tries) win32::fail(error, place, path);
      ::Sleep(sharing_pause_milliseconds);
    }
  }

  std::unique_ptr<File> create_file(std::string_view path, Place place) override {
    return open_for_writing(path, GENERIC_WRITE, CREATE_ALWAYS, place);
  }

  void rename_file(std::string_view from, std::string_view to, Place place) override {
    std::wstring target = wide(to);
    refuse_read_only(target, place, to);
    if (!::MoveFileExW(wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      fail_with_last_error(place, to);
  }

  // The system ignores letter case itself: a new name costs no search.
  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override {
    return create_file(path, place);
  }
  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    rename_file(from, to, place);
  }

  // Every failure is an outcome, out of memory too: the callers include
  // destructors, which must not throw.
  RemoveOutcome remove_file(std::string_view path) override try {
    std::wstring native_path = wide(path);
    DWORD attributes = ::GetFileAttributesW(native_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return is_missing(::GetLastError()) ? RemoveOutcome::not_found : RemoveOutcome::refused;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return RemoveOutcome::refused;
    if (::DeleteFileW(native_path.c_str())) return RemoveOutcome::removed;
    return is_missing(::GetLastError()) ? RemoveOutcome::not_found : RemoveOutcome::refused;
  } catch (...) {
    return RemoveOutcome::refused;
  }

  AttachedSource open_attached_source(std::string_view path) override {
    return win32::open_attached_source(wide(path), path);
  }
  std::unique_ptr<File> create_exclusive(std::string_view path, std::uint32_t, Place place) override {
    return win32::create_exclusive(wide(path), place, path);
  }
  std::optional<std::uint32_t> permissions_of(std::string_view path, Place place) override {
    return win32::permissions_of(wide(path), place, path);
  }

  std::unique_ptr<File> open_own_file(std::string_view path, bool for_update, Place place) override {
    return win32::open_own_file(wide(path), path, for_update, place);
  }

  // Opened for no access at all, sharing everything: the mailer's open of
  // the file is never refused meanwhile.
  std::optional<FileIdentity> identity_at(std::string_view path, Place place) override {
    HANDLE handle = ::CreateFileW(wide(path).c_str(), 0, shared | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
      win32::fail(error, place, path);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    BOOL got = ::GetFileInformationByHandle(handle, &information);
    DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!got) win32::fail(error, place, path);
    return win32::facts_of(&information).identity;
  }

  std::size_t files_left_to_open() override { return win32::files_left_to_open(); }
  // --- files that may refuse, the run lock, directory access ----------
  OpenAttempt try_open_for_reading(std::string_view path, Place place) override {
    HANDLE handle = ::CreateFileW(wide(path).c_str(), GENERIC_READ, shared | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return refusal(::GetLastError(), place, path);
    return {win32::make_file(handle, path), 0};
  }

  OpenAttempt try_open_for_update(std::string_view path, Place place) override {
    std::wstring native_path = wide(path);
    DWORD attributes = ::GetFileAttributesW(native_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return refusal(::GetLastError(), place, path);
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return {nullptr, failure::access_refused};
    HANDLE handle = ::CreateFileW(native_path.c_str(), GENERIC_READ | GENERIC_WRITE, shared, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return refusal(::GetLastError(), place, path);
    return {win32::make_file(handle, path), 0};
  }

  // The file is looked at and deleted through one handle, so nothing can
  // take its place in between.
  RemoveOutcome remove_file_as_read(std::string_view path, const FileFacts& as_read) override try {
    HANDLE handle = ::CreateFileW(wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, shared | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return is_missing(::GetLastError()) ? RemoveOutcome::not_found : RemoveOutcome::refused;
    BY_HANDLE_FILE_INFORMATION information;
    RemoveOutcome outcome = RemoveOutcome::refused;
    if (::GetFileInformationByHandle(handle, &information)) {
      FileFacts now = win32::facts_of(&information);
      FILE_DISPOSITION_INFO disposition{TRUE};
      if (now.identity != as_read.identity || now.length != as_read.length || now.modified != as_read.modified)
        outcome = RemoveOutcome::changed;
      else if (!now.read_only &&
               ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        outcome = RemoveOutcome::removed;
    }
    ::CloseHandle(handle);
    return outcome;
  } catch (...) {
    return RemoveOutcome::refused;
  }

  std::vector<std::string> list_files(std::string_view pattern, Place place) override {
    std::vector<std::string> names;
    DWORD error = search(pattern, names);
    if (error == 0) return names;
    // A directory that is not there (or is a file) is said as such, whatever
    // the search called it; only a drive's empty root has not even "." and
    // ".." to find.
    std::string_view directory = path_rules::split_directory(pattern).directory;
    if (!directory_exists(directory)) fail(ERROR_PATH_NOT_FOUND, place, directory);
    if (error == ERROR_FILE_NOT_FOUND) return names;
    fail(error, place, directory);
  }

  DirectoryAccess directory_access(std::string_view directory) override {
    return win32::directory_access(paths_.directory(directory));
  }

  LockAttempt lock_run(std::string_view path, Place place) override {
    return win32::lock_run(wide(path), paths_.directory(path_rules::split_directory(path).directory), place, path);
  }

  // A directory text (one ending in its separator, "" for the current
  // one) goes to the system as the directory's own path.
  WriteAccess write_access(std::string_view path) override {
    bool directory_text = path.empty() || path_rules::is_separator(path.back());
    return win32::write_access(directory_text ? paths_.directory(path) : wide(path));
  }

  LockAttempt lock_directory(std::string_view directory, Place place) override {
    return win32::lock_directory(paths_.directory(directory), place, directory);
  }

 private:
  // The names matching `pattern`, as find_files gives them; the error of
  // a directory that cannot be searched, else 0.
  DWORD search(std::string_view pattern, std::vector<std::string>& names) {
    auto [directory, name_pattern] = path_rules::split_directory(pattern);
    // The pattern is matched by the same rule as on POSIX, not by the
    // system's, which also matches the generated short names ("*.MSG"
    // finding LONGNAME.MSGX through LONGNA~1.MSG). Both sides in UTF-8.
    std::string wanted = win32::to_utf8(to_wide(name_pattern));
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(paths_.every_name_in(directory).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError();
    do {
      if (entry.dwFileAttributes & not_ordinary) continue;
      std::string name = win32::to_utf8(entry.cFileName);
      if (path_rules::matches_wildcard(wanted, name)) names.push_back(std::move(name));
    } while (::FindNextFileW(search, &entry));
    DWORD error = ::GetLastError();
    ::FindClose(search);
    shared_rules::sort_in_natural_order(names);
    return error == ERROR_NO_MORE_FILES ? 0 : error;
  }

  // False only when `directory` is seen not to be there or to be a file;
  // true when it is there or the system cannot tell.
  bool directory_may_be_there(std::string_view directory) {
    DWORD attributes = ::GetFileAttributesW(paths_.directory(directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return !is_missing(::GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // The refusal of one file for `error`, as OpenAttempt gives it; any
  // other failure throws at `place`.
  static OpenAttempt refusal(DWORD error, Place place, std::string_view path) {
    if (is_missing(error)) return {nullptr, failure::file_not_found};
    int number = win32::failure_number(error);
    if (number != failure::access_refused && number != failure::device_io && number != failure::write_protected)
      fail(error, place, path);
    return {nullptr, number};
  }

  std::wstring wide(std::string_view path) const { return paths_.wide(path); }

  // A read-only file is never opened for writing nor replaced. Windows
  // refuses that itself; the check keeps the rule where the system is
  // emulated for an administrator who may write anything. The refusal is
  // the system's own for a read-only file.
  static void refuse_read_only(const std::wstring& path, Place place, std::string_view name) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      fail(ERROR_ACCESS_DENIED, place, name);
  }

  std::unique_ptr<File> open_for_writing(std::string_view path, DWORD access, DWORD disposition, Place place) {
    std::wstring native_path = wide(path);
    refuse_read_only(native_path, place, path);
    HANDLE handle = ::CreateFileW(native_path.c_str(), access, shared, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_with_last_error(place, path);
    return win32::make_file(handle, path);
  }

  std::vector<std::string> arguments_;
  win32::Paths paths_;
  win32::Screen screen_;
  shared_rules::ScreenLine line_;
  std::size_t batch_threads_;
  // The batches' threads, started once and kept (batch_crew.h); stopped
  // first, before the members their calls use.
  BatchCrew crew_;
};

}  // namespace

// Windows has no queue of calls the batches use: the threads carry them.
std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments, std::string working_directory,
                                               BatchCarrier) {
  std::size_t batch_threads = batch_threads_from(std::getenv("ZANDRELL_BATCH_THREADS"));
  return refusing_nul_paths(
      std::make_unique<Win32Platform>(std::move(arguments), std::move(working_directory), batch_threads));
}

bool standard_input_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace zandrell
