#pragma once
// How a path text written the DOS way finds its file on a system whose
// names are case-sensitive: the rules shared by every platform that has
// to emulate them. Pure text functions; nothing here touches the system.

#include <string>
#include <string_view>
#include <vector>

namespace zandrell::path_rules {

// True for "\" and "/", which both separate path components.
bool is_separator(char c);

// The components of a path text: "A\B/C" gives {"A", "B", "C"}. A leading
// separator gives an empty first component (the root); a trailing one an
// empty last component.
std::vector<std::string> components(std::string_view path);

// The directory part of `path` (up to and including its last separator)
// and the name after it.
struct DirectoryAndName {
  std::string_view directory;
  std::string_view name;
};
DirectoryAndName split_directory(std::string_view path);

// Names equal when letters a-z and A-Z are taken as the same.
bool same_name_ignoring_case(std::string_view a, std::string_view b);
// The name with a-z made A-Z: names the same ignoring case have one key.
std::string case_key(std::string_view name);

// `name` matches `pattern`, in which "*" stands for any run of characters
// and "?" for any one character; letter case is not significant.
bool matches_wildcard(std::string_view pattern, std::string_view name);

// True for a name that a search of its directory lists when the file is
// there: one component, not hidden (a leading "."). Any other is looked
// for by a search of its own.
bool listed_by_search(std::string_view name);

// Natural order: runs of digits compare by their numeric value, so 2.MSG
// comes before 10.MSG; other characters compare ignoring letter case, and
// names that are equal so far compare byte by byte, so the order is total.
bool natural_less(std::string_view a, std::string_view b);

}  // namespace zandrell::path_rules
