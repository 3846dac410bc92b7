#include "platform/win32_paths.h"

#include "platform/path_rules.h"
#include "platform/win32_text.h"

namespace zandrell::win32 {

Paths::Paths(std::string working_directory) : base_(std::move(working_directory)) {
  if (!base_.empty() && !path_rules::is_separator(base_.back())) base_ += '\\';
}

std::string Paths::native(std::string_view path) const {
  bool anchored = (!path.empty() && path_rules::is_separator(path.front())) || (path.size() >= 2 && path[1] == ':');
  return anchored ? std::string(path) : base_ + std::string(path);
}

std::wstring Paths::wide(std::string_view path) const { return to_wide(native(path)); }

std::wstring Paths::directory(std::string_view directory) const {
  std::string text = native(directory);
  while (!text.empty() && path_rules::is_separator(text.back()) && !(text.size() == 3 && text[1] == ':')) text.pop_back();
  return to_wide(text.empty() ? "." : text);
}

std::wstring Paths::every_name_in(std::string_view directory) const { return to_wide(native(directory) + "*"); }

}  // namespace zandrell::win32
