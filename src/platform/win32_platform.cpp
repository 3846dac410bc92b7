// The platform on Windows. The DOS conventions are the system's own here:
// drive letters, "\" and "/" both separating, names found whatever their
// letter case, hidden, system and read-only attributes. Paths therefore go
// to the system as written; only a relative one is put under the working
// directory that tests give.

#include "platform/path_rules.h"
#include "platform/system_platform.h"
#include "platform/win32_failure.h"
#include "platform/win32_file.h"
#include "platform/win32_screen.h"
#include "platform/win32_text.h"

#include "platform/win32_api.h"

#include <algorithm>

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

class Win32Platform final : public Platform {
 public:
  Win32Platform(std::vector<std::string> arguments, std::string working_directory)
      : arguments_(std::move(arguments)), base_(std::move(working_directory)) {
    if (!base_.empty() && !path_rules::is_separator(base_.back())) base_ += '\\';
    // An unattended run must never wait at a dialog box: a drive without a
    // disk or a failing device becomes an error that the run reports.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }
  // Text written without a line end (a start-up refusal) is shown at exit.
  ~Win32Platform() override { screen_.write(line_); }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Every Windows this build runs on has the processor and memory it needs.
  SystemFacts system_facts() override { return {true, true, 686}; }

  std::string command_tail() override {
    std::string tail;
    for (std::size_t i = 0; i < arguments_.size(); ++i) tail += (i ? " " : "") + arguments_[i];
    return tail.erase(0, std::min(tail.size(), tail.find_first_not_of(' ')));
  }

  void clear_screen() override { screen_.clear(); }
  void write_screen(std::string_view text) override { line_ += text; }
  void end_screen_line() override {
    line_ += '\n';
    screen_.write(line_);
    line_.clear();
  }
  void start_screen_line() override {
    if (!line_.empty()) end_screen_line();
  }
  void beep() override { screen_.beep(); }

  ClockReading now() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds / 10};
  }

  std::vector<std::string> find_files(std::string_view pattern) override {
    auto [directory, name_pattern] = path_rules::split_directory(pattern);
    // The pattern is matched by the same rule as on POSIX, not by the
    // system's, which also matches the generated short names ("*.MSG"
    // finding LONGNAME.MSGX through LONGNA~1.MSG). Both sides in UTF-8.
    std::string wanted = win32::to_utf8(to_wide(name_pattern));
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(to_wide(native(directory) + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (entry.dwFileAttributes & not_ordinary) continue;
      std::string name = win32::to_utf8(entry.cFileName);
      if (path_rules::matches_wildcard(wanted, name)) names.push_back(std::move(name));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return path_rules::natural_less(a, b);
    });
    return names;
  }

  std::optional<FileAttributes> file_attributes(std::string_view path) override {
    DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return FileAttributes{(attributes & FILE_ATTRIBUTE_READONLY) != 0};
  }

  bool directory_exists(std::string_view directory) override {
    std::string text = native(directory);
    while (!text.empty() && path_rules::is_separator(text.back()) && !(text.size() == 3 && text[1] == ':')) text.pop_back();
    DWORD attributes = ::GetFileAttributesW(to_wide(text.empty() ? "." : text).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // Nothing to do: Windows keeps a directory's names itself. The file
  // systems it writes enter a created or renamed name through their own
  // journal (NTFS) or write the directory entry as they go, and the
  // replacing rename is asked to return only once it is on disk
  // (MOVEFILE_WRITE_THROUGH). There is no call to flush a directory.
  void flush_directory(std::string_view, Place) override {}

  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override {
    HANDLE handle = ::CreateFileW(wide(path).c_str(), GENERIC_READ, shared | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      if (is_missing(error)) return nullptr;
      fail(error, place);
    }
    return win32::make_file(handle);
  }

  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override {
    return open_for_writing(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, place);
  }

  std::unique_ptr<File> create_file(std::string_view path, Place place) override {
    return open_for_writing(path, GENERIC_WRITE, CREATE_ALWAYS, place);
  }

  void rename_file(std::string_view from, std::string_view to, Place place) override {
    std::wstring target = wide(to);
    refuse_read_only(target, place);
    if (!::MoveFileExW(wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      fail_with_last_error(place);
  }

  // The system ignores letter case itself: a new name costs no search.
  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override {
    return create_file(path, place);
  }
  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    rename_file(from, to, place);
  }

  RemoveOutcome remove_file(std::string_view path) override {
    std::wstring native_path = wide(path);
    DWORD attributes = ::GetFileAttributesW(native_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return is_missing(::GetLastError()) ? RemoveOutcome::not_found : RemoveOutcome::refused;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return RemoveOutcome::refused;
    if (::DeleteFileW(native_path.c_str())) return RemoveOutcome::removed;
    return is_missing(::GetLastError()) ? RemoveOutcome::not_found : RemoveOutcome::refused;
  }

 private:
  // The path under the working directory unless it names its own root or drive.
  std::string native(std::string_view path) const {
    bool anchored = (!path.empty() && path_rules::is_separator(path.front())) || (path.size() >= 2 && path[1] == ':');
    return anchored ? std::string(path) : base_ + std::string(path);
  }
  std::wstring wide(std::string_view path) const { return to_wide(native(path)); }

  // A read-only file is never opened for writing nor replaced. Windows
  // refuses that itself; the check keeps the rule where the system is
  // emulated for an administrator who may write anything.
  static void refuse_read_only(const std::wstring& path, Place place) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw Failure(failure::access_refused, place);
  }

  std::unique_ptr<File> open_for_writing(std::string_view path, DWORD access, DWORD disposition, Place place) {
    std::wstring native_path = wide(path);
    refuse_read_only(native_path, place);
    HANDLE handle = ::CreateFileW(native_path.c_str(), access, shared, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_with_last_error(place);
    return win32::make_file(handle);
  }

  std::vector<std::string> arguments_;
  std::string base_;
  win32::Screen screen_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments, std::string working_directory) {
  return std::make_unique<Win32Platform>(std::move(arguments), std::move(working_directory));
}

bool standard_input_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace zandrell
