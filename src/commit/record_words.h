#pragma once
// The words the commit record's lines are made of (commit_record.h), each
// written one way and read back only as written: numbers, bytes in hex,
// paths, file identities, a queue file's mark, and the check of an entry.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/appending_file.h"
#include "platform/platform.h"

namespace zandrell::record_words {

// Bytes in hex, "-" for none; and back (nullopt for anything else).
std::string hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view text);

// A path as it is, or "=" and its bytes in hex when it holds a control
// byte or begins with "="; and back (nullopt for none).
std::string path(std::string_view path);
std::optional<std::string> read_path(std::string_view text);

// "volume index".
std::string identity(const FileIdentity& identity);
// "length position overwritten line-end".
std::string mark(const AppendingFile::Mark& mark);

// The words of a line: `count` blank-separated ones, then the rest whole.
std::vector<std::string_view> split(std::string_view line, std::size_t count);

template <typename Number>
bool number(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The identity and mark from their words (two and four of `words` from
// `at`); false when they are not as written, or make no sense (a position
// past the length, overwritten bytes not reaching the end, a line end at
// the start of a file or other than CR LF or LF).
bool read_identity(const std::vector<std::string_view>& words, std::size_t at, FileIdentity& identity);
bool read_mark(const std::vector<std::string_view>& words, std::size_t at, AppendingFile::Mark& mark);

// The CRC-32 (the one of zip and PNG) of `text`; given the CRC-32 of the
// bytes before it as `before`, that of them and `text` together.
std::uint32_t crc32(std::string_view text, std::uint32_t before = 0);
// A check as the record writes it: 8 hex digits, upper case.
std::string check(std::uint32_t crc);

}  // namespace zandrell::record_words
