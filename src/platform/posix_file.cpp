#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_failure.h"

namespace zandrell::posix {
namespace {

// Linux moves at most this much in one read; a longer request comes back
// short without being at the end of the file.
constexpr std::size_t largest_single_read = 0x7ffff000;

class PosixFile final : public File {
 public:
  PosixFile(int fd, uid_t user, std::string_view path) : fd_(fd), user_(user), path_(path) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::uint64_t length(Place place) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(errno, place, path_);
    return static_cast<std::uint64_t>(st.st_size);
  }

  FileFacts facts(Place place) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(errno, place, path_);
    return facts_of(st, user_);
  }

  std::string read_at(std::uint64_t offset, std::size_t size, Place place) override {
    std::string bytes;
    if (int error = read_into(bytes, offset, size)) fail(error, place, path_);
    return bytes;
  }

  ReadAttempt try_read_at(std::uint64_t offset, std::size_t size, Place place) override {
    ReadAttempt attempt;
    int error = read_into(attempt.bytes, offset, size);
    if (error == 0) return attempt;
    attempt.refusal = failure_number(error);
    if (attempt.refusal != failure::device_io && attempt.refusal != failure::access_refused) fail(error, place, path_);
    attempt.bytes.clear();
    return attempt;
  }

  void write_at(std::uint64_t offset, std::string_view bytes, Place place) override {
    // Linux's pwrite on a descriptor opened for appending appends.
    if (appending_) set_appending(false, place);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno, place, path_);
      done += static_cast<std::size_t>(n);
    }
  }

  // The descriptor's own offset is never used, so the kernel's append,
  // which moves it, disturbs nothing.
  void append_at_end(std::string_view bytes, Place place) override {
    if (!appending_) set_appending(true, place);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno, place, path_);
      done += static_cast<std::size_t>(n);
    }
  }

  void flush_to_disk(Place place) override {
    if (::fsync(fd_) != 0) fail(errno, place, path_);
  }

  void start_flush() noexcept override {
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

  void truncate(std::uint64_t length, Place place) override {
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
      if (errno != EINTR) fail(errno, place, path_);
  }

  std::optional<FileTime> modified_time() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  }

  Descriptor descriptor() const { return {fd_, path_}; }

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
  // Reads into `bytes`; the errno of a failed read, else 0.
  int read_into(std::string& bytes, std::uint64_t offset, std::size_t size) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
      std::size_t wanted = size - done;
      ssize_t n = ::pread(fd_, bytes.data() + done, wanted, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      // A file gives less than a read can move only at its end: no second
      // call to be told so.
      if (static_cast<std::size_t>(n) < wanted && wanted <= largest_single_read) break;
    }
    bytes.resize(done);
    return 0;
  }

  // O_APPEND set on the descriptor, or taken off it, without asking the
  // status flags first: a file written here has no other (O_NONBLOCK, the
  // one other this platform opens with, is off a file opened to be written
  // once it is known to be a regular one; a TIC source keeps it, and is
  // only read).
  void set_appending(bool on, Place place) {
    if (::fcntl(fd_, F_SETFL, on ? O_APPEND : 0) != 0) fail(errno, place, path_);
    appending_ = on;
  }

  int fd_;
  uid_t user_;
  std::string path_;
  bool appending_ = false;  // O_APPEND is set
};

}  // namespace

FileFacts facts_of(const struct stat& st, uid_t user) {
  FileFacts facts;
  facts.length = static_cast<std::uint64_t>(st.st_size);
  facts.read_only = (st.st_mode & S_IWUSR) == 0;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  facts.modified = {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  facts.owned = st.st_uid == user;
  return facts;
}

std::unique_ptr<File> make_file(int fd, uid_t user, std::string_view path) {
  return std::make_unique<PosixFile>(fd, user, path);
}

Descriptor descriptor_of(File& file) {
  auto* own = dynamic_cast<PosixFile*>(&file);
  return own ? own->descriptor() : Descriptor{};
}

}  // namespace zandrell::posix
