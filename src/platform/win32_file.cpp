#include "platform/win32_file.h"

#include "platform/win32_api.h"

#include <algorithm>
#include <string>

#include "platform/win32_failure.h"

namespace zandrell::win32 {
namespace {

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The most one ReadFile or WriteFile call is asked to move: well inside
// its 32-bit count.
constexpr std::size_t largest_call = std::size_t{1} << 30;

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, std::string_view path) : handle_(handle), path_(path) {}
  ~Win32File() override { ::CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::uint64_t length(Place place) override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) fail_with_last_error(place, path_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  FileFacts facts(Place place) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle_, &information)) fail_with_last_error(place, path_);
    return facts_of(&information);
  }

  std::string read_at(std::uint64_t offset, std::size_t size, Place place) override {
    std::string bytes;
    if (DWORD error = read_into(bytes, offset, size)) fail(error, place, path_);
    return bytes;
  }

  ReadAttempt try_read_at(std::uint64_t offset, std::size_t size, Place place) override {
    ReadAttempt attempt;
    DWORD error = read_into(attempt.bytes, offset, size);
    if (error == 0) return attempt;
    attempt.refusal = failure_number(error);
    if (attempt.refusal != failure::device_io && attempt.refusal != failure::access_refused) fail(error, place, path_);
    attempt.bytes.clear();
    return attempt;
  }

  void write_at(std::uint64_t offset, std::string_view bytes, Place place) override {
    write_all(bytes, place, [offset](std::size_t done) { return at_offset(offset + done); });
  }

  // An offset of all ones writes at the end of the file as it is at the
  // write, as a handle opened with FILE_APPEND_DATA alone would.
  void append_at_end(std::string_view bytes, Place place) override {
    write_all(bytes, place, [](std::size_t) {
      OVERLAPPED at_end{};
      at_end.Offset = at_end.OffsetHigh = 0xFFFFFFFF;
      return at_end;
    });
  }

  void flush_to_disk(Place place) override {
    if (!::FlushFileBuffers(handle_)) fail_with_last_error(place, path_);
  }

  void truncate(std::uint64_t length, Place place) override {
    // Reads and writes name their own offsets, so the file pointer moved
    // here serves only to mark the new end.
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_))
      fail_with_last_error(place, path_);
  }

  std::optional<FileTime> modified_time() override {
    FILETIME written;
    if (!::GetFileTime(handle_, nullptr, nullptr, &written)) return std::nullopt;
    std::uint64_t ticks = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    return FileTime{static_cast<std::int64_t>(ticks)};
  }

  bool set_modified_time(FileTime time) override {
    std::uint64_t ticks = static_cast<std::uint64_t>(time.ticks);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ::SetFileTime(handle_, nullptr, nullptr, &written) != 0;
  }

 private:
  // Reads into `bytes`; the error of a failed read, else 0.
  DWORD read_into(std::string& bytes, std::uint64_t offset, std::size_t size) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED position = at_offset(offset + done);
      DWORD got = 0;
      DWORD ask = static_cast<DWORD>(std::min(size - done, largest_call));
      if (!::ReadFile(handle_, bytes.data() + done, ask, &got, &position)) {
        // A synchronous read from at or past the end reports the end as an error.
        DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        return error;
      }
      if (got == 0) break;
      done += got;
    }
    bytes.resize(done);
    return 0;
  }

  // Writes all of `bytes`, each call at the position `position_after(done)`
  // gives for the bytes done so far.
  template <typename Position>
  void write_all(std::string_view bytes, Place place, const Position& position_after) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED position = position_after(done);
      DWORD put = 0;
      DWORD ask = static_cast<DWORD>(std::min(bytes.size() - done, largest_call));
      if (!::WriteFile(handle_, bytes.data() + done, ask, &put, &position)) fail_with_last_error(place, path_);
      // A write that moves nothing would be asked again for ever.
      if (put == 0)
        throw Failure(failure::disk_full, place, path_, std::string(reason_of_number(failure::disk_full)));
      done += put;
    }
  }

  HANDLE handle_;
  std::string path_;
};

}  // namespace

FileFacts facts_of(const void* by_handle_information) {
  const auto& information = *static_cast<const BY_HANDLE_FILE_INFORMATION*>(by_handle_information);
  FileFacts facts;
  facts.length = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  facts.read_only = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.identity = {information.dwVolumeSerialNumber,
                    static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
  const FILETIME& written = information.ftLastWriteTime;
  facts.modified = {static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime)};
  return facts;
}

std::unique_ptr<File> make_file(void* handle, std::string_view path) {
  return std::make_unique<Win32File>(static_cast<HANDLE>(handle), path);
}

}  // namespace zandrell::win32
