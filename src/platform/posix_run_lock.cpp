#include "platform/posix_run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_failure.h"
#include "platform/posix_paths.h"

namespace zandrell::posix {
namespace {

// flock rather than fcntl: an fcntl lock belongs to the process and goes
// when it closes any descriptor of the file; a flock belongs to this
// descriptor alone, and goes only with it, or with the process.
class PosixRunLock final : public RunLock {
 public:
  explicit PosixRunLock(int fd) : fd_(fd) {}
  ~PosixRunLock() override { ::close(fd_); }
  PosixRunLock(const PosixRunLock&) = delete;
  PosixRunLock& operator=(const PosixRunLock&) = delete;

 private:
  int fd_;
};

// The answers of a file system that cannot lock at all: no lock records
// (ENOLCK), a file that cannot be locked (EINVAL), no flock (ENOSYS,
// EOPNOTSUPP).
bool means_no_locks(int error) {
  return error == ENOLCK || error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// The log is looked at without opening it: opening a FIFO waits for a
// writer, and the run would hang there. A symbolic link to a regular file
// is a regular file here (the look followed it). No log yet is fine: the
// run makes one.
void check_log_is_regular(const Paths::Lookup& log, Place place, std::string_view path) {
  if (log.exists) {
    if (!S_ISREG(log.st.st_mode))
      throw Failure(failure::not_regular_file, place, std::string(path),
                    std::string(reason_of_number(failure::not_regular_file)));
  } else if (log.error != ENOENT) {
    fail(log.error, place, path);
  }
}

std::string directory_of(const std::string& native) {
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// Locks the directory open at `fd`, which the attempt then owns; failures
// name `subject`.
LockAttempt lock_open_directory(int fd, Place place, std::string_view subject) {
  auto lock = std::make_unique<PosixRunLock>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(errno, place, subject);
  const FileIdentity directory{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return {LockAttempt::Outcome::held, std::move(lock), 0, directory};
  if (errno == EWOULDBLOCK) return {LockAttempt::Outcome::busy, nullptr, 0, directory};
  if (means_no_locks(errno)) return {LockAttempt::Outcome::no_locks, nullptr, failure_number(errno), directory};
  fail(errno, place, subject);
}

}  // namespace

// The lock is on the directory, not on the log: logrotate, a batch file's
// `mv` or an editor may rename, remove or replace the log while a run
// holds it, and a lock on that file would then no longer stand in the way
// of the next run, which would find a new log, unlocked, at the path. The
// directory is the one thing every run in it shares for as long as they
// run; nothing is left in it when a run is killed.
LockAttempt lock_run(const Paths::Lookup& log, Place place, std::string_view path) {
  check_log_is_regular(log, place, path);
  int fd = ::open(directory_of(log.native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, place, path);
  return lock_open_directory(fd, place, path);
}

// The directory is opened as a search of its names opens it, a symbolic
// link followed: the lock is on the directory the run works in. One the
// user may not read cannot be opened: its listing or flush says so later.
LockAttempt lock_directory(int fd, int open_error, Place place, std::string_view directory) {
  if (fd < 0) {
    if (component_missing(open_error) || open_error == EACCES)
      return {LockAttempt::Outcome::not_there, nullptr, 0, {}};
    fail(open_error, place, directory);
  }
  return lock_open_directory(fd, place, directory);
}

}  // namespace zandrell::posix
