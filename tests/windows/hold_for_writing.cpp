// A writer of the mailer's, for the end-to-end tests under Wine: opens a
// file for writing as a program that appends to it does (sharing reading
// and writing), says "held", waits, writes one line at the end the file had
// when it was opened, and closes it. Two writers that met in the file
// would show there: the later line over the earlier one.
//
//   hold_for_writing PATH MILLISECONDS LINE

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: hold_for_writing PATH MILLISECONDS LINE\n", stderr);
    return 2;
  }
  HANDLE file = ::CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("not opened: %lu\n", ::GetLastError());
    return 1;
  }
  LARGE_INTEGER end{};
  ::GetFileSizeEx(file, &end);
  std::puts("held");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  std::string line = std::string(argv[3]) + "\r\n";
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(end.QuadPart & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(end.QuadPart >> 32);
  DWORD put = 0;
  BOOL written = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &put, &at);
  ::CloseHandle(file);
  std::puts(written ? "written" : "not written");
  return written ? 0 : 1;
}
