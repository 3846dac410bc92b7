// The platform on POSIX systems: DOS conventions mapped onto POSIX calls.
// Paths are found as posix_paths.h says; the call that looks at a file as
// written also gives what the operation needs to know about it (its mode,
// or the open file itself).

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/path_rules.h"
#include "platform/posix_failure.h"
#include "platform/posix_file.h"
#include "platform/posix_paths.h"
#include "platform/system_platform.h"

namespace zandrell {
namespace {

using posix::fail;

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(std::vector<std::string> arguments, std::string working_directory)
      : arguments_(std::move(arguments)), paths_(std::move(working_directory)), tty_(::isatty(1) == 1) {
    // A closed pipe on the screen must not end the run: the log and the
    // exit code are the record, the screen is a courtesy.
    ::signal(SIGPIPE, SIG_IGN);
  }
  // Text written without a line end (a start-up refusal) is shown at exit.
  ~PosixPlatform() override { emit(line_); }
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  SystemFacts system_facts() override { return {true, true, 686}; }

  std::string command_tail() override {
    std::string tail;
    for (std::size_t i = 0; i < arguments_.size(); ++i) tail += (i ? " " : "") + arguments_[i];
    return tail.erase(0, std::min(tail.size(), tail.find_first_not_of(' ')));
  }

  void clear_screen() override {
    if (tty_) emit("\x1b[2J\x1b[H");
  }
  void write_screen(std::string_view text) override {
    line_ += text;
  }
  void end_screen_line() override {
    line_ += '\n';
    emit(line_);
    line_.clear();
  }
  void start_screen_line() override {
    if (!line_.empty()) end_screen_line();
  }
  void beep() override {
    if (tty_) emit("\a");
  }

  ClockReading now() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local;
    ::localtime_r(&ts.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10'000'000)};
  }

  std::vector<std::string> find_files(std::string_view pattern) override {
    auto [directory, name_pattern] = path_rules::split_directory(pattern);
    std::vector<std::string> names;
    // A plain name that is there as written is found without reading the
    // whole directory, which may hold many thousands of files.
    if (!name_pattern.empty() && name_pattern.front() != '.' &&
        name_pattern.find_first_of("*?") == std::string_view::npos) {
      struct stat st;
      if (::stat(paths_.literal(pattern).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {std::string(name_pattern)};
    }
    std::string native_dir = paths_.literal(directory);
    DIR* dir = ::opendir(native_dir.empty() ? "." : native_dir.c_str());
    if (!dir && !native_dir.empty() && (errno == ENOENT || errno == ENOTDIR)) {
      std::string resolved = paths_.resolve(directory);
      if (resolved != native_dir) dir = ::opendir((native_dir = resolved).c_str());
    }
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name.empty() || name.front() == '.' || !path_rules::matches_wildcard(name_pattern, name)) continue;
      if (entry->d_type != DT_REG) {
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (::stat((native_dir + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      }
      names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return path_rules::natural_less(a, b);
    });
    return names;
  }

  std::optional<FileAttributes> file_attributes(std::string_view path) override {
    posix::Paths::Lookup found = paths_.look_up(path);
    if (!found.exists || !S_ISREG(found.st.st_mode)) return std::nullopt;
    return FileAttributes{(found.st.st_mode & S_IWUSR) == 0};
  }

  bool directory_exists(std::string_view directory) override {
    std::string native = paths_.resolve(directory);
    struct stat st;
    return ::stat(native.empty() ? "." : native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  void flush_directory(std::string_view directory, Place place) override {
    std::string native = paths_.literal(directory);
    int fd = open_directory(native);
    if (fd < 0 && !native.empty() && (errno == ENOENT || errno == ENOTDIR)) {
      int error = errno;
      std::string resolved = paths_.resolve(directory);
      fd = resolved != native ? open_directory(resolved) : (errno = error, -1);
    }
    if (fd < 0) fail(errno, place);
    int rc = ::fsync(fd);
    int error = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; their names are then as
    // durable as they will ever be.
    if (rc != 0 && error != EINVAL && error != ENOTSUP) fail(error, place);
  }

  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override {
    int fd = open_native(path, O_RDONLY);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return nullptr;
      fail(errno, place);
    }
    return posix::make_file(fd);
  }

  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override {
    return open_for_writing(path, O_RDWR | O_CREAT, place);
  }

  std::unique_ptr<File> create_file(std::string_view path, Place place) override {
    return open_for_writing(path, O_WRONLY | O_CREAT | O_TRUNC, place);
  }

  void rename_file(std::string_view from, std::string_view to, Place place) override {
    posix::Paths::Lookup target = paths_.look_up(to);
    refuse_read_only(target, place);
    if (::rename(paths_.resolve(from).c_str(), target.native.c_str()) != 0) fail(errno, place);
  }

  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override {
    // Made only where nothing is: a file there after all goes the usual
    // way, which refuses a read-only one.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = ::open(paths_.literal(path).c_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT) fd = ::open(paths_.in_found_directory(path).c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) return create_file(path, place);
    if (fd < 0) fail(errno, place);
    return posix::make_file(fd);
  }

  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    if (rename_to_nothing(paths_.literal(from), paths_.literal(to), place)) return;
    if (rename_to_nothing(paths_.in_found_directory(from), paths_.in_found_directory(to), place)) return;
    rename_file(from, to, place);  // something is there after all
  }

  RemoveOutcome remove_file(std::string_view path) override {
    std::string native = paths_.literal(path);
    struct stat st;
    if (native.empty() || ::lstat(native.c_str(), &st) != 0) {
      if (!native.empty()) native = paths_.resolve_missing(path);
      if (::lstat(native.c_str(), &st) != 0) return errno == ENOENT ? RemoveOutcome::not_found : RemoveOutcome::refused;
    }
    if ((st.st_mode & S_IWUSR) == 0) return RemoveOutcome::refused;
    if (::unlink(native.c_str()) == 0) return RemoveOutcome::removed;
    return errno == ENOENT ? RemoveOutcome::not_found : RemoveOutcome::refused;
  }

 private:
  // Renames `from` to `to` when nothing is at `to`; false when something
  // is, or when a directory of the two is not there as written.
  static bool rename_to_nothing(const std::string& from, const std::string& to, Place place) {
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return false;
    if (errno != ENOENT && errno != ENOTDIR) fail(errno, place);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR) fail(errno, place);
    return false;
  }

  static int open_directory(const std::string& native) {
    return ::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  // Opens the path as written; only when that finds nothing, the path
  // found ignoring case.
  int open_native(std::string_view path, int flags) const {
    std::string exact = paths_.literal(path);
    int fd = ::open(exact.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    std::string resolved = paths_.resolve(path);
    if (resolved == exact) {
      errno = ENOENT;
      return -1;
    }
    return ::open(resolved.c_str(), flags | O_CLOEXEC);
  }

  // A file without owner-write permission is read-only, as on DOS: it is
  // never opened for writing, whoever runs the program.
  static void refuse_read_only(const posix::Paths::Lookup& found, Place place) {
    if (found.exists && S_ISREG(found.st.st_mode) && (found.st.st_mode & S_IWUSR) == 0)
      throw Failure(failure::access_refused, place);
  }

  std::unique_ptr<File> open_for_writing(std::string_view path, int flags, Place place) {
    posix::Paths::Lookup found = paths_.look_up(path);
    refuse_read_only(found, place);
    int fd = ::open(found.native.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, place);
    return posix::make_file(fd);
  }

  void emit(std::string_view bytes) {
    // The screen is best effort: a closed or full output must not end the run.
    while (!bytes.empty()) {
      ssize_t n = ::write(1, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::vector<std::string> arguments_;
  posix::Paths paths_;
  bool tty_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments, std::string working_directory) {
  return std::make_unique<PosixPlatform>(std::move(arguments), std::move(working_directory));
}

bool standard_input_is_terminal() { return ::isatty(0) == 1; }

}  // namespace zandrell
