// The platform on POSIX systems: DOS conventions mapped onto POSIX calls
// (win32_platform.cpp is the Windows side).
// Paths are found as posix_paths.h says; the call that looks at a file as
// written also gives what the operation needs to know about it (its mode,
// or the open file itself).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/concurrent_calls.h"
#include "platform/delete_order.h"
#include "platform/nul_paths.h"
#include "platform/posix_attached_files.h"
#include "platform/path_rules.h"
#include "platform/posix_directory_access.h"
#include "platform/posix_failure.h"
#include "platform/posix_file.h"
#include "platform/posix_limits.h"
#include "platform/posix_listed_names.h"
#include "platform/posix_own_file.h"
#include "platform/posix_paths.h"
#include "platform/posix_remove_as_read.h"
#include "platform/posix_ring.h"
#include "platform/posix_ring_batches.h"
#include "platform/posix_run_lock.h"
#include "platform/posix_screen.h"
#include "platform/posix_write_access.h"
#include "platform/shared_rules.h"
#include "platform/system_platform.h"

namespace zandrell {
namespace {

using posix::fail;

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(std::vector<std::string> arguments, std::string working_directory, std::size_t batch_threads,
                BatchCarrier carrier)
      : arguments_(std::move(arguments)),
        paths_(std::move(working_directory)),
        batch_threads_(batch_threads),
        ring_wanted_(carrier == BatchCarrier::system_queue && batch_threads > 1) {}
  ~PosixPlatform() override { screen_.write(line_.rest()); }
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local;
    ::localtime_r(&ts.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10'000'000)};
  }

  // CLOCK_MONOTONIC: setting the date does not move it. (faketime moves
  // it with the faked clock, at the faked pace, by default.)
  std::int64_t steady_milliseconds() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
  }

  void pause(int milliseconds) override {
    struct timespec left{milliseconds / 1000, milliseconds % 1000 * 1'000'000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  std::vector<std::string> find_files(std::string_view pattern, Place place) override {
    std::vector<std::string> names;
    int error = search(pattern, names);
    if (error != 0 && !posix::component_missing(error)) fail(error, place, directory_of(pattern));
    return names;
  }

  bool directory_exists(std::string_view directory) override {
    posix::Paths::Resolved found = paths_.resolve(directory);
    if (found.error != 0) return false;
    const std::string& native = found.native;
    struct stat st;
    return ::stat(native.empty() ? "." : native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  void flush_directory(std::string_view directory, Place place) override {
    int fd = paths_.open_directory(directory);
    if (fd < 0) fail(errno, place, directory);
    int rc = ::fsync(fd);
    int error = errno;
    ::close(fd);
    // Some file systems cannot flush a directory; their names are then as
    // durable as they will ever be.
    if (rc != 0 && error != EINVAL && error != ENOTSUP) fail(error, place, directory);
  }

  void flush_files(std::span<FileToFlush> files) override {
    if (posix::Ring* ring = ring_for(files.size()))
      if (posix::flush_through_ring(*ring, files, *this, paths_, 2 * batch_threads_)) return;
    flush_concurrently(crew_, *this, files, batch_threads_);
  }
  // The deletes start in the order of the files' identities: the disk frees the files in the
  // order their inodes and blocks lie, which costs it less than the order
  // of their names when that is not the order they were made in
  // (docs/performance.md). Without memory for the order, the batch's own.
  // The deletes name their files by whole paths, not by a descriptor of
  // their directory shared by the batch's threads: on 32 threads that made
  // a run of 100,000 messages about a tenth slower (docs/performance.md).
  // Through the ring, the files it leaves (the rare cases) go to the
  // per-file code on the crew: on the calling thread when they are few,
  // on threads when they are many (the deletes a stopped run left).
  void remove_files_as_read(std::span<FileToRemove> files) override {
    posix::ListedNames names(paths_);
    auto look_up = [&names](std::string_view path) { return names.look_up(path); };
    std::vector<std::size_t> order = in_identity_order(files);
    if (posix::Ring* ring = ring_for(files.size())) {
      std::vector<posix::LeftDelete> left;
      try {
        left = posix::remove_through_ring(*ring, files, order, paths_, user_, 2 * batch_threads_);
      } catch (const std::bad_alloc&) {
        return remove_in_turn(files, order, look_up);
      }
      crew_.run(left.size(), threads_for(left.size()), [&](std::size_t i) {
        finish_delete(files[left[i].index], left[i].left, look_up);
      });
      return;
    }
    remove_in_turn(files, order, look_up);
  }

  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override {
    int fd = paths_.open(path, O_RDONLY);
    if (fd < 0) {
      if (posix::component_missing(errno)) return nullptr;
      fail(errno, place, path);
    }
    return posix::make_file(fd, user_, path);
  }

  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override {
    return open_for_writing(path, O_RDWR | O_CREAT, place);
  }

  // Made only where nothing is, as create_new_file makes its file: a file
  // there after all goes the usual way, which refuses a read-only one.
  std::unique_ptr<File> open_new_for_update_alone(std::string_view path, Place place) override {
    int fd = paths_.create_new(path, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) return open_for_update(path, place);
    if (fd < 0) fail(errno, place, path);
    return posix::make_file(fd, user_, path);
  }

  std::unique_ptr<File> create_file(std::string_view path, Place place) override {
    return open_for_writing(path, O_WRONLY | O_CREAT | O_TRUNC, place);
  }

  void rename_file(std::string_view from, std::string_view to, Place place) override {
    posix::Paths::Lookup target = paths_.look_up(to);
    refuse_read_only(target, place, to);
    posix::Paths::Resolved source = paths_.resolve(from);
    if (source.error != 0) fail(source.error, place, from);
    if (::rename(source.native.c_str(), target.native.c_str()) != 0) fail(errno, place, to);
  }

  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override {
    // Made only where nothing is: a file there after all goes the usual
    // way, which refuses a read-only one.
    int fd = paths_.create_new(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) return create_file(path, place);
    if (fd < 0) fail(errno, place, path);
    return posix::make_file(fd, user_, path);
  }

  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override {
    posix::Paths::NewNameRename done = paths_.rename_to_new_name(from, to);
    if (done.result == posix::Paths::NewNameRename::failed) fail(done.error, place, to);
    if (done.result == posix::Paths::NewNameRename::name_taken) rename_file(from, to, place);
  }

  // Every failure is an outcome, out of memory too: the callers include
  // destructors, which must not throw.
  RemoveOutcome remove_file(std::string_view path) override try {
    posix::Paths::Lookup found = paths_.look_up_entry(path);
    if (!found.exists) return found.error == ENOENT ? RemoveOutcome::not_found : RemoveOutcome::refused;
    if ((found.st.st_mode & S_IWUSR) == 0) return RemoveOutcome::refused;
    if (::unlink(found.native.c_str()) == 0) return RemoveOutcome::removed;
    return errno == ENOENT ? RemoveOutcome::not_found : RemoveOutcome::refused;
  } catch (...) {
    return RemoveOutcome::refused;
  }

  AttachedSource open_attached_source(std::string_view path) override {
    return posix::open_attached_source(paths_, path, user_);
  }
  std::unique_ptr<File> create_exclusive(std::string_view path, std::uint32_t permissions, Place place) override {
    return posix::create_exclusive(paths_, path, permissions, user_, place);
  }
  std::optional<std::uint32_t> permissions_of(std::string_view path, Place place) override {
    return posix::permissions_of(paths_, path, place);
  }

  std::unique_ptr<File> open_own_file(std::string_view path, bool for_update, Place place) override {
    return posix::open_own_file(paths_, path, for_update, user_, place);
  }

  std::optional<FileIdentity> identity_at(std::string_view path, Place place) override {
    std::optional<FileAtPath> found = file_at(path, place);
    if (!found) return std::nullopt;
    return found->identity;
  }

  std::optional<FileAtPath> file_at(std::string_view path, Place place) override {
    posix::Paths::Lookup found = paths_.look_up(path);
    if (found.exists)
      return FileAtPath{{static_cast<std::uint64_t>(found.st.st_dev), static_cast<std::uint64_t>(found.st.st_ino)},
                        static_cast<std::uint64_t>(found.st.st_size)};
    if (posix::component_missing(found.error)) return std::nullopt;
    posix::fail(found.error, place, path);
  }

  std::size_t files_left_to_open() override { return posix::files_left_to_open(); }
  // --- files that may refuse, the run lock, directory access ----------
  OpenAttempt try_open_for_reading(std::string_view path, Place place) override {
    int fd = paths_.open(path, O_RDONLY);
    if (fd < 0) return refusal(errno, place, path);
    return {posix::make_file(fd, user_, path), 0};
  }

  OpenAttempt try_open_for_update(std::string_view path, Place place) override {
    posix::Paths::Lookup found = paths_.look_up(path);
    if (!found.exists) return refusal(found.error, place, path);
    if (S_ISREG(found.st.st_mode) && (found.st.st_mode & S_IWUSR) == 0) return {nullptr, failure::access_refused};
    int fd = ::open(found.native.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return refusal(errno, place, path);
    return {posix::make_file(fd, user_, path), 0};
  }

  // The file itself, a link followed, is compared with what the read saw.
  // A look that failed (EIO, too many files open, a directory that lost
  // its search permission) is no proof that the file is gone: refused.
  RemoveOutcome remove_file_as_read(std::string_view path, const FileFacts& as_read) override {
    FileToRemove file;
    file.name = path;
    file.as_read = &as_read;
    remove_file_of_batch(file);
    return file.outcome;
  }

  void remove_file_of_batch(FileToRemove& file) override {
    remove_found_as_read(file, [this](std::string_view p) { return paths_.look_up(p); });
  }

  // remove_file_of_batch with the look-ups of `look_up`, as Paths::look_up.
  // A private name a stopped run's delete left the file under is looked
  // at first: a letter the tosser saved under the old name since is
  // another file, behind which the file itself would never be found. Then
  // the path as written is renamed at once (posix::remove_at); only when
  // nothing is there is it looked up, in other letter case too.
  void remove_found_as_read(FileToRemove& file, const posix::LookUp& look_up) noexcept try {
    const FileFacts& as_read = *file.as_read;
    const std::string path = file.path();
    if (file.left_by_a_stop) {
      if (auto outcome = posix::remove_under_private_name(look_up, path, as_read, user_, file.stands_at)) {
        file.outcome = *outcome;
        return;
      }
    }
    int kept_at = -1;
    if (auto outcome = posix::remove_at(paths_.literal(path), as_read, user_, look_then_rename_, kept_at)) {
      file.outcome = *outcome;
      if (kept_at >= 0) file.stands_at = posix::private_name(path, as_read.identity, kept_at);
      return;
    }
    remove_not_at_name(file, look_up);
  } catch (...) {
    file.outcome = RemoveOutcome::refused;
  }

  // remove_found_as_read of a file not at its path as written.
  void remove_not_at_name(FileToRemove& file, const posix::LookUp& look_up) noexcept try {
    const FileFacts& as_read = *file.as_read;
    const std::string path = file.path();
    int kept_at = -1;
    posix::Paths::Lookup found = look_up(path);
    if (found.exists) {
      file.outcome = posix::remove_as_read(found.native, found.st, as_read, user_, look_then_rename_, kept_at);
      if (kept_at >= 0) file.stands_at = posix::private_name(path, as_read.identity, kept_at);
    } else if (!posix::component_missing(found.error)) {
      file.outcome = RemoveOutcome::refused;
    } else {
      // A delete of this very file that a kill stopped left it under its
      // private name: it is deleted there.
      file.outcome = file.left_by_a_stop ? RemoveOutcome::not_found
                                         : posix::remove_under_private_name(look_up, path, as_read, user_,
                                                                            file.stands_at)
                                               .value_or(RemoveOutcome::not_found);
    }
  } catch (...) {
    file.outcome = RemoveOutcome::refused;
  }

  // The rest of a delete the ring left at `left` (posix_ring_batches.h).
  void finish_delete(FileToRemove& file, posix::DeleteLeft left, const posix::LookUp& look_up) noexcept try {
    if (left == posix::DeleteLeft::whole) return remove_found_as_read(file, look_up);
    if (left == posix::DeleteLeft::not_at_name) return remove_not_at_name(file, look_up);
    const std::string path = file.path();
    const std::string name = paths_.literal(path);
    int kept_at = -1;
    file.outcome = posix::judged_at_private_name(name, posix::private_name(name, file.as_read->identity, 0), 0,
                                                 *file.as_read, user_, look_then_rename_, kept_at);
    if (kept_at >= 0) file.stands_at = posix::private_name(path, file.as_read->identity, kept_at);
  } catch (...) {
    file.outcome = RemoveOutcome::refused;
  }

  std::vector<std::string> list_files(std::string_view pattern, Place place) override {
    std::vector<std::string> names;
    if (int error = search(pattern, names)) fail(error, place, directory_of(pattern));
    return names;
  }

  DirectoryAccess directory_access(std::string_view directory) override {
    return posix::directory_access(paths_.look_up(directory), user_);
  }

  LockAttempt lock_run(std::string_view path, Place place) override {
    posix::Paths::Lookup found = paths_.look_up(path);
    if (!found.exists && !posix::component_missing(found.error)) fail(found.error, place, path);
    return posix::lock_run(found, place, path);
  }

  WriteAccess write_access(std::string_view path) override { return posix::write_access(paths_, path); }

  LockAttempt lock_directory(std::string_view directory, Place place) override {
    int fd = paths_.open_directory(directory);
    return posix::lock_directory(fd, fd < 0 ? errno : 0, place, directory);
  }

 private:
  // The names matching `pattern`, as find_files gives them; the errno of a
  // directory that is not there (ENOENT, ENOTDIR) or could not be read
  // (any other), else 0.
  int search(std::string_view pattern, std::vector<std::string>& names) {
    auto [directory, name_pattern] = path_rules::split_directory(pattern);
    // A plain name that is there as written is found without reading the
    // whole directory, which may hold many thousands of files.
    if (!name_pattern.empty() && name_pattern.front() != '.' &&
        name_pattern.find_first_of("*?") == std::string_view::npos) {
      struct stat st;
      if (::stat(paths_.literal(pattern).c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
          names.emplace_back(name_pattern);
          return 0;
        }
      } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != ENAMETOOLONG) {
        // Not there, a name too long or a link in a loop: the listing
        // decides. Any other error is a look that failed.
        return errno;
      }
    }
    posix::Paths::Listing listing = paths_.open_listing(directory);
    if (!listing.dir) return errno;
    int error = 0;
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(listing.dir);
      if (!entry) {
        error = errno;
        break;
      }
      std::string_view name = entry->d_name;
      if (name.empty() || name.front() == '.' || !path_rules::matches_wildcard(name_pattern, name)) continue;
      if (entry->d_type != DT_REG) {
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        // A link that leads nowhere, or in a loop, is no ordinary file;
        // one that could not be followed is not taken for one.
        struct stat st;
        if (::stat((listing.native + entry->d_name).c_str(), &st) != 0) {
          if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) continue;
          error = errno;
          break;
        }
        if (!S_ISREG(st.st_mode)) continue;
      }
      names.emplace_back(name);
    }
    ::closedir(listing.dir);
    shared_rules::sort_in_natural_order(names);
    return error;
  }

  // The ring for a batch of `files`, set up at the first batch of two or
  // more and kept for the run. Its workers are as many as the threads a
  // batch may use; twice as many calls are handed over, so that a worker
  // done with one finds the next waiting, not the calling thread's turn
  // (at 1,000 messages 0.96 of the time against 1.11 with as many calls
  // as workers, docs/performance.md); nullptr for a batch of one (a plain call
  // here is quicker), when every call is to be made on the calling thread,
  // and when the system gives no ring or it has failed: the crew then.
  posix::Ring* ring_for(std::size_t files) {
    if (files < 2 || !ring_wanted_) return nullptr;
    if (!ring_asked_) {
      ring_asked_ = true;
      ring_ = posix::Ring::open(static_cast<unsigned>(4 * batch_threads_), static_cast<unsigned>(batch_threads_));
    }
    return ring_ && !ring_->failed() ? ring_.get() : nullptr;
  }

  // A delete may read a directory to find a name in other letter case
  // (once for the batch: posix_listed_names.h): no more threads than
  // descriptors left, so that none is short of one. One thread needs no
  // count of them: its call meets "too many files open" as its own
  // failure either way.
  std::size_t threads_for(std::size_t files) {
    std::size_t threads = std::min(files, batch_threads_);
    return threads > 1 ? threads_for_descriptors(threads, files_left_to_open()) : threads;
  }

  void remove_in_turn(std::span<FileToRemove> files, const std::vector<std::size_t>& order,
                      const posix::LookUp& look_up) {
    crew_.run(files.size(), threads_for(files.size()), [&](std::size_t i) {
      remove_found_as_read(files[order.empty() ? i : order[i]], look_up);
    });
  }

  // The refusal of one file for `error`, as OpenAttempt gives it; any
  // other failure throws at `place`.
  static OpenAttempt refusal(int error, Place place, std::string_view path) {
    if (posix::component_missing(error)) return {nullptr, failure::file_not_found};
    int number = posix::failure_number(error);
    if (number != failure::access_refused && number != failure::device_io && number != failure::write_protected)
      fail(error, place, path);
    return {nullptr, number};
  }

  // A file without owner-write permission is read-only, as on DOS: it is
  // never opened for writing, whoever runs the program. A path that could
  // not be looked for is not written either: the file may be there under
  // its name in other letter case. The refusal is the system's own for a
  // file the user may not write.
  static void refuse_read_only(const posix::Paths::Lookup& found, Place place, std::string_view path) {
    if (!found.exists && !posix::component_missing(found.error)) fail(found.error, place, path);
    if (found.exists && S_ISREG(found.st.st_mode) && (found.st.st_mode & S_IWUSR) == 0) fail(EACCES, place, path);
  }

  // The directory a pattern searches, as its failures name it.
  static std::string_view directory_of(std::string_view pattern) {
    return path_rules::split_directory(pattern).directory;
  }

  std::unique_ptr<File> open_for_writing(std::string_view path, int flags, Place place) {
    posix::Paths::Lookup found = paths_.look_up(path);
    refuse_read_only(found, place, path);
    int fd = ::open(found.native.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, place, path);
    return posix::make_file(fd, user_, path);
  }

  std::vector<std::string> arguments_;
  posix::Paths paths_;
  posix::Screen screen_;
  shared_rules::ScreenLine line_;
  std::size_t batch_threads_;
  bool ring_wanted_;
  bool ring_asked_ = false;
  std::unique_ptr<posix::Ring> ring_;
  // Asked once: whose files are the running user's does not change.
  uid_t user_ = ::geteuid();
  // Taken in turn by the deletes of a batch where a private name is looked
  // at before the rename to it (posix_remove_as_read.h).
  std::mutex look_then_rename_;
  // The batches' threads, started once and kept (batch_crew.h); stopped
  // first, before the members their calls use.
  BatchCrew crew_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform(std::vector<std::string> arguments, std::string working_directory,
                                               BatchCarrier carrier) {
  std::size_t batch_threads = batch_threads_from(std::getenv("ZANDRELL_BATCH_THREADS"));
  return refusing_nul_paths(
      std::make_unique<PosixPlatform>(std::move(arguments), std::move(working_directory), batch_threads, carrier));
}

bool standard_input_is_terminal() { return ::isatty(0) == 1; }

}  // namespace zandrell
