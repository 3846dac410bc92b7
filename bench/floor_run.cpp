#include "floor_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zandrell::bench {
namespace {

int checked(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string("floor run: ") + what + " failed");
  return result;
}

void write_all(int fd, std::string_view bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("floor run: write failed");
}

void flush_directory(const std::filesystem::path& directory) {
  int fd = checked(::open(directory.c_str(), O_RDONLY | O_DIRECTORY), "open directory");
  checked(::fsync(fd), "fsync directory");
  ::close(fd);
}

void copy(const std::filesystem::path& from, const std::filesystem::path& to, std::string& buffer) {
  int source = checked(::open(from.c_str(), O_RDONLY), "open source");
  struct stat st;
  checked(::fstat(source, &st), "fstat");
  std::filesystem::path temporary = to.string() + ".ZR$";
  int target = checked(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), "create copy");
  for (ssize_t n; (n = checked(static_cast<int>(::read(source, buffer.data(), buffer.size())), "read")) > 0;)
    write_all(target, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  checked(::futimens(target, times), "futimens");
  checked(::fsync(target), "fsync copy");
  ::close(target);
  ::close(source);
  checked(::rename(temporary.c_str(), to.c_str()), "rename");
}

}  // namespace

int floor_run(const std::filesystem::path& root, const ExpectedRun& expected) {
  int log = checked(::open((root / "ZANDRELL.LOG").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666), "open log");
  auto report = [log](std::string_view text) {
    std::string line = "12-20-26 20:00:00 " + std::string(text);
    write_all(1, line + "\n");
    write_all(log, line + "\r\n");
  };
  std::filesystem::path netmail = root / "NETMAIL";
  std::vector<std::string> names;
  DIR* dir = ::opendir(netmail.c_str());
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  ::closedir(dir);

  report("Reading Netmail Messages");
  std::string buffer(32768, '\0');
  for (const std::string& name : names) {
    int fd = checked(::open((netmail / name).c_str(), O_RDONLY), "open message");
    checked(static_cast<int>(::read(fd, buffer.data(), buffer.size())), "read message");
    ::close(fd);
  }
  if (expected.taken.empty()) {
    report("No Messages to Process");
    ::close(log);
    return expected.exit_code;
  }
  report("Writing Queue Entries.");
  for (std::size_t line = 0; line < expected.attached_files; ++line) report("2:250/1.0 D:\\FILES\\A0000001.ZIP");
  for (const auto& copied : expected.tic_copies)
    copy(root / "TICIN" / copied.first, root / "TICOUT" / copied.first, buffer);
  for (const auto& [name, bytes] : expected.queue_files) {
    int fd = checked(::open((root / "QUEUE" / name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666), "open queue file");
    write_all(fd, bytes);
    checked(::fsync(fd), "fsync queue file");
    ::close(fd);
  }
  flush_directory(root / "QUEUE");
  if (!expected.tic_copies.empty()) flush_directory(root / "TICOUT");
  for (const std::string& name : expected.taken) checked(::unlink((netmail / name).c_str()), "unlink");
  ::close(log);
  return expected.exit_code;
}

}  // namespace zandrell::bench
