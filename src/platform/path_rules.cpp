#include "platform/path_rules.h"

#include <algorithm>

namespace zandrell::path_rules {
namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool listed_by_search(std::string_view name) {
  return !name.empty() && name.front() != '.' && std::find_if(name.begin(), name.end(), is_separator) == name.end();
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (is_separator(c))
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

DirectoryAndName split_directory(std::string_view path) {
  auto last = std::find_if(path.rbegin(), path.rend(), is_separator);
  std::size_t cut = static_cast<std::size_t>(path.rend() - last);
  return {path.substr(0, cut), path.substr(cut)};
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

std::string case_key(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), fold);
  return key;
}

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point: linear for the patterns the
  // program uses, and never recursive whatever the pattern holds.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool natural_less(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t i0 = i, j0 = j;
      while (i < a.size() && is_digit(a[i])) ++i;
      while (j < b.size() && is_digit(b[j])) ++j;
      std::string_view x = a.substr(i0, i - i0), y = b.substr(j0, j - j0);
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    char x = fold(a[i]), y = fold(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;
}

}  // namespace zandrell::path_rules
