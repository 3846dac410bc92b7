#include "platform/posix_run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_failure.h"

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
// is a regular file here. No log yet is fine: the run makes one.
void check_log_is_regular(const std::string& native, Place place, std::string_view path) {
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      throw Failure(failure::not_regular_file, place, std::string(path),
                    std::string(reason_of_number(failure::not_regular_file)));
  } else if (errno != ENOENT) {
    fail(errno, place, path);
  }
}

std::string directory_of(const std::string& native) {
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

}  // namespace

// The lock is on the directory, not on the log: logrotate, a batch file's
// `mv` or an editor may rename, remove or replace the log while a run
// holds it, and a lock on that file would then no longer stand in the way
// of the next run, which would find a new log, unlocked, at the path. The
// directory is the one thing every run in it shares for as long as they
// run; nothing is left in it when a run is killed.
LockAttempt lock_run(const std::string& native, Place place, std::string_view path) {
  check_log_is_regular(native, place, path);
  int fd = ::open(directory_of(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, place, path);
  auto lock = std::make_unique<PosixRunLock>(fd);
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return {LockAttempt::Outcome::held, std::move(lock), 0};
  if (errno == EWOULDBLOCK) return {LockAttempt::Outcome::busy, nullptr, 0};
  if (means_no_locks(errno)) return {LockAttempt::Outcome::no_locks, nullptr, failure_number(errno)};
  fail(errno, place, path);
}

}  // namespace zandrell::posix
