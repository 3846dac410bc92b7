// The platform on POSIX systems: DOS conventions mapped onto POSIX calls.
// Paths: "\" and "/" both separate; a path is tried exactly as written first
// and only when that finds nothing is each component looked up ignoring
// letter case, so the common case costs one system call: the call that
// looks at a file as written also gives what the operation needs to know
// about it (its mode, or the open file itself).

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
#include "platform/system_platform.h"

namespace zandrell {
namespace {

// The one place where a system error becomes a failure number.
int failure_number(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return failure::path_not_found;
    case EACCES: case EPERM: case EISDIR: case EBUSY: case ETXTBSY: return failure::access_refused;
    case EROFS: return failure::write_protected;
    case ENOSPC: case EDQUOT: case EFBIG: return failure::disk_full;
    case EMFILE: case ENFILE: return failure::too_many_files;
    case EIO: return failure::device_io;
    case EEXIST: return failure::file_exists;
    case ENAMETOOLONG: case EINVAL: case ELOOP: return failure::bad_file_name;
    case ENXIO: case ENODEV: return failure::device_unavailable;
    case ENOMEM: return failure::out_of_memory;
    default: return failure::internal;
  }
}

[[noreturn]] void fail(int error, Place place) { throw Failure(failure_number(error), place); }

// Linux moves at most this much in one read; a longer request comes back
// short without being at the end of the file.
constexpr std::size_t largest_single_read = 0x7ffff000;

bool exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// The name in `directory` that equals `name` ignoring case, or `name` itself.
std::string find_entry(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return name;
  std::string found = name;
  while (dirent* entry = ::readdir(dir)) {
    if (path_rules::same_name_ignoring_case(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::uint64_t length(Place place) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(errno, place);
    return static_cast<std::uint64_t>(st.st_size);
  }

  FileFacts facts(Place place) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(errno, place);
    return {static_cast<std::uint64_t>(st.st_size), (st.st_mode & S_IWUSR) == 0};
  }

  std::string read_at(std::uint64_t offset, std::size_t size, Place place) override {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
      std::size_t wanted = size - done;
      ssize_t n = ::pread(fd_, bytes.data() + done, wanted, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno, place);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      // A file gives less than a read can move only at its end: no second
      // call to be told so.
      if (static_cast<std::size_t>(n) < wanted && wanted <= largest_single_read) break;
    }
    bytes.resize(done);
    return bytes;
  }

  void write_at(std::uint64_t offset, std::string_view bytes, Place place) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno, place);
      done += static_cast<std::size_t>(n);
    }
  }

  void flush_to_disk(Place place) override {
    if (::fsync(fd_) != 0) fail(errno, place);
  }

  std::optional<FileTime> modified_time() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  }

  bool set_modified_time(FileTime time) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.ticks / 1'000'000'000);
    times[1].tv_nsec = static_cast<long>(time.ticks % 1'000'000'000);
    if (times[1].tv_nsec < 0) {
      times[1].tv_nsec += 1'000'000'000;
      times[1].tv_sec -= 1;
    }
    return ::futimens(fd_, times) == 0;
  }

 private:
  int fd_;
};

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(std::vector<std::string> arguments, std::string working_directory)
      : arguments_(std::move(arguments)), base_(std::move(working_directory)), tty_(::isatty(1) == 1) {
    if (!base_.empty() && base_.back() != '/') base_ += '/';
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
      if (::stat(literal(pattern).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {std::string(name_pattern)};
    }
    std::string native_dir = literal(directory);
    DIR* dir = ::opendir(native_dir.empty() ? "." : native_dir.c_str());
    if (!dir && !native_dir.empty() && (errno == ENOENT || errno == ENOTDIR)) {
      std::string resolved = resolve(directory);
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
    Lookup found = look_up(path);
    if (!found.exists || !S_ISREG(found.st.st_mode)) return std::nullopt;
    return FileAttributes{(found.st.st_mode & S_IWUSR) == 0};
  }

  bool directory_exists(std::string_view directory) override {
    std::string native = resolve(directory);
    struct stat st;
    return ::stat(native.empty() ? "." : native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  void flush_directory(std::string_view directory, Place place) override {
    std::string native = literal(directory);
    int fd = open_directory(native);
    if (fd < 0 && !native.empty() && (errno == ENOENT || errno == ENOTDIR)) {
      int error = errno;
      std::string resolved = resolve(directory);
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
    return std::make_unique<PosixFile>(fd);
  }

  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override {
    return open_for_writing(path, O_RDWR | O_CREAT, place);
  }

  std::unique_ptr<File> create_file(std::string_view path, Place place) override {
    return open_for_writing(path, O_WRONLY | O_CREAT | O_TRUNC, place);
  }

  void rename_file(std::string_view from, std::string_view to, Place place) override {
    Lookup target = look_up(to);
    refuse_read_only(target, place);
    if (::rename(resolve(from).c_str(), target.native.c_str()) != 0) fail(errno, place);
  }

  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override {
    // Made only where nothing is: a file there after all goes the usual
    // way, which refuses a read-only one.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = ::open(literal(path).c_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT) fd = ::open(in_found_directory(path).c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) return create_file(path, place);
    if (fd < 0) fail(errno, place);
    return std::make_unique<PosixFile>(fd);
  }

  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    if (rename_to_nothing(literal(from), literal(to), place)) return;
    if (rename_to_nothing(in_found_directory(from), in_found_directory(to), place)) return;
    rename_file(from, to, place);  // something is there after all
  }

  RemoveOutcome remove_file(std::string_view path) override {
    std::string native = literal(path);
    struct stat st;
    if (native.empty() || ::lstat(native.c_str(), &st) != 0) {
      if (!native.empty()) native = resolve_missing(path);
      if (::lstat(native.c_str(), &st) != 0) return errno == ENOENT ? RemoveOutcome::not_found : RemoveOutcome::refused;
    }
    if ((st.st_mode & S_IWUSR) == 0) return RemoveOutcome::refused;
    if (::unlink(native.c_str()) == 0) return RemoveOutcome::removed;
    return errno == ENOENT ? RemoveOutcome::not_found : RemoveOutcome::refused;
  }

 private:
  // The path exactly as written: separators made "/", relative to the base.
  std::string literal(std::string_view path) const {
    std::string native;
    if (path.empty() || !path_rules::is_separator(path.front())) native = base_;
    for (char c : path) native += path_rules::is_separator(c) ? '/' : c;
    return native;
  }

  // The path with each component that is not there as written replaced by
  // the entry that matches it ignoring case; components that match nothing
  // stay as written, so a new file is created under the name as given.
  std::string resolve(std::string_view path) const {
    std::string native = literal(path);
    if (native.empty() || exists(native)) return native;
    return resolve_missing(path);
  }

  // resolve() of a path whose literal form is not there (lstat failed).
  std::string resolve_missing(std::string_view path) const {
    std::vector<std::string> parts = path_rules::components(path);
    std::string built = path.empty() || !path_rules::is_separator(path.front()) ? base_ : "";
    bool as_written = true;  // `built` is still the literal path's beginning
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      bool last = i + 1 == parts.size();
      if (part.empty() || part == "." || part == "..") {
        built += part;
      } else if (!(last && as_written) && exists(built + part)) {
        built += part;
      } else {
        // The last component of a path kept as written so far is the
        // literal path itself, known to be missing: straight to the search.
        std::string entry = find_entry(built, part);
        as_written = as_written && entry == part;
        built += entry;
      }
      if (!last) built += '/';
    }
    return built;
  }

  // What a path leads to: the path to use and the status of the file there
  // (a final symbolic link followed); `exists` is false when there is none.
  struct Lookup {
    std::string native;
    bool exists = false;
    struct stat st {};
  };

  // One lstat when the path is there as written (a second call only for a
  // symbolic link); otherwise the path found ignoring case, and its status.
  Lookup look_up(std::string_view path) const {
    Lookup found;
    found.native = literal(path);
    if (found.native.empty()) return found;
    if (::lstat(found.native.c_str(), &found.st) == 0) {
      found.exists = !S_ISLNK(found.st.st_mode) || ::stat(found.native.c_str(), &found.st) == 0;
      return found;
    }
    std::string exact = found.native;
    found.native = resolve_missing(path);
    // Nothing matched ignoring case either: nothing is there.
    found.exists = found.native != exact && ::stat(found.native.c_str(), &found.st) == 0;
    return found;
  }

  // A new name in its directory: the directory found as usual, the name as written.
  std::string in_found_directory(std::string_view path) const {
    auto [directory, name] = path_rules::split_directory(path);
    return resolve(directory) + std::string(name);
  }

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
    std::string exact = literal(path);
    int fd = ::open(exact.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    std::string resolved = resolve(path);
    if (resolved == exact) {
      errno = ENOENT;
      return -1;
    }
    return ::open(resolved.c_str(), flags | O_CLOEXEC);
  }

  // A file without owner-write permission is read-only, as on DOS: it is
  // never opened for writing, whoever runs the program.
  static void refuse_read_only(const Lookup& found, Place place) {
    if (found.exists && S_ISREG(found.st.st_mode) && (found.st.st_mode & S_IWUSR) == 0)
      throw Failure(failure::access_refused, place);
  }

  std::unique_ptr<File> open_for_writing(std::string_view path, int flags, Place place) {
    Lookup found = look_up(path);
    refuse_read_only(found, place);
    int fd = ::open(found.native.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, place);
    return std::make_unique<PosixFile>(fd);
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
  std::string base_;
  bool tty_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments, std::string working_directory) {
  return std::make_unique<PosixPlatform>(std::move(arguments), std::move(working_directory));
}

bool standard_input_is_terminal() { return ::isatty(0) == 1; }

}  // namespace zandrell
