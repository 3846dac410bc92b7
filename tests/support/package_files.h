#pragma once
// The files of an installed tree or an unpacked package, read as the
// packaging tests compare them.

#include <filesystem>
#include <string>
#include <vector>

namespace zandrell::testing {

// Every byte of `file`.
std::string file_bytes(const std::filesystem::path& file);

// The bytes `file` holds once gunzipped (gzip -dc); throws when gzip is
// missing or the file is no gzip file.
std::string gunzipped(const std::filesystem::path& file);

// True when `text` ends its last line, and every line, in CR LF.
bool lines_end_in_crlf(const std::string& text);

// `text` with every CR before an LF taken out.
std::string with_lf_line_ends(const std::string& text);

// The names in `directory`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& directory);

// The manual pages in `docs` (*.1, *.5), sorted.
std::vector<std::filesystem::path> manual_pages_in(const std::filesystem::path& docs);

}  // namespace zandrell::testing
