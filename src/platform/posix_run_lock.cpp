#include "platform/posix_run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_failure.h"

namespace zandrell::posix {
namespace {

// flock rather than fcntl: an fcntl lock belongs to the process and goes
// when it closes any descriptor of the file, and the log that holds the
// lock is opened and closed again by the run itself; a flock belongs to
// this descriptor alone, and goes only with it, or with the process.
class PosixRunLock final : public RunLock {
 public:
  explicit PosixRunLock(int fd) : fd_(fd) {}
  ~PosixRunLock() override { ::close(fd_); }
  PosixRunLock(const PosixRunLock&) = delete;
  PosixRunLock& operator=(const PosixRunLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<RunLock> lock_run(const std::string& native, bool wait, Place place) {
  // Opened for reading only: a read-only file holds the lock as well, and
  // its bytes stay as they are.
  int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail(errno, place);
  auto lock = std::make_unique<PosixRunLock>(fd);
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
  }
  if (rc == 0) return lock;
  if (errno == EWOULDBLOCK) return nullptr;
  // A file system without locks: the run goes on unlocked.
  if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) return lock;
  fail(errno, place);
}

}  // namespace zandrell::posix
