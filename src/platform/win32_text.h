#pragma once
// Texts between the program and the Windows wide-character calls. The
// program's texts are UTF-8; one that is not valid UTF-8 (a name typed on a
// DOS system, held in a stored message or a configuration file) is read in
// the OEM code page, the one DOS itself used for it.

#include <string>
#include <string_view>

namespace zandrell::win32 {

std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

}  // namespace zandrell::win32
