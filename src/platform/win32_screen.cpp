#include "platform/win32_screen.h"

#include "platform/win32_api.h"

#include <string>

#include "platform/win32_text.h"

namespace zandrell::win32 {
namespace {

// Writes every byte it can; stops at the first refusal.
void write_all(HANDLE output, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put == 0) return;
    bytes.remove_prefix(put);
  }
}

}  // namespace

Screen::Screen() : output_(::GetStdHandle(STD_OUTPUT_HANDLE)), console_(false) {
  DWORD mode;
  console_ = output_ != nullptr && output_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(output_, &mode) != 0;
}

void Screen::write(std::string_view text) const {
  if (text.empty() || output_ == nullptr || output_ == INVALID_HANDLE_VALUE) return;
  if (console_) {
    std::wstring characters = to_wide(text);
    DWORD put = 0;
    ::WriteConsoleW(output_, characters.data(), static_cast<DWORD>(characters.size()), &put, nullptr);
    return;
  }
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  write_all(output_, bytes);
}

void Screen::clear() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!console_ || !::GetConsoleScreenBufferInfo(output_, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD home{0, 0};
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(output_, L' ', cells, home, &done);
  ::FillConsoleOutputAttribute(output_, info.wAttributes, cells, home, &done);
  ::SetConsoleCursorPosition(output_, home);
}

void Screen::beep() const {
  if (console_) ::Beep(800, 250);
}

}  // namespace zandrell::win32
