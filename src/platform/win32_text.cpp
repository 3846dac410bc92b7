#include "platform/win32_text.h"

#include "platform/win32_api.h"

namespace zandrell::win32 {
namespace {

// The text in `code_page`; empty when `flags` refuse it.
std::wstring convert(UINT code_page, DWORD flags, std::string_view text) {
  int size = static_cast<int>(text.size());
  int length = ::MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  std::wstring wide = convert(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  return wide.empty() ? convert(CP_OEMCP, 0, text) : wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace zandrell::win32
