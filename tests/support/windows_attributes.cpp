#include "support/windows_attributes.h"

#include <sys/xattr.h>

#include <cstdio>

namespace zandrell::testing {

bool set_windows_attributes(const std::filesystem::path& path, unsigned attributes) {
  // Wine writes the value as the text "0x" followed by hexadecimal digits.
  char value[16];
  int length = std::snprintf(value, sizeof value, "0x%x", attributes);
  return ::setxattr(path.c_str(), "user.DOSATTRIB", value, static_cast<std::size_t>(length), 0) == 0;
}

}  // namespace zandrell::testing
