#pragma once
// Writing the configuration file: the one layout the reader reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace zandrell {

// The file written first and then renamed over ZANDRELL.CFG.
inline constexpr char new_configuration_file_name[] = "ZANDRELL.NEW";

// An own address with the texts the file gets for it: the three numbers
// in decimal. (An unused entry is a default `OwnAddress`: three empty
// lines, read as 0:0/0.)
OwnAddress own_address(std::int16_t zone, std::int16_t net, std::int16_t node);

// The texts of the 37 lines of `settings` in file order, without line ends.
std::vector<std::string> settings_lines(const Settings& settings);

// The 37 lines of `settings`, each ended by CR LF: every text as held (an
// own address as its three texts, not its numbers) and line 6 "Y" or "N".
// `read_settings` gives the same `Settings` back as long as every text
// fits on a line and each address number is the value of its text, as in
// any `Settings` that was read or made by `own_address`.
std::string settings_text(const Settings& settings);

// True when `text` can be one line of the file: it holds neither a CR
// (which would end the line) nor a 0x1A byte (which would end the file).
bool fits_on_a_line(std::string_view text);

// Replaces ZANDRELL.CFG in the current directory (or creates it) with
// `settings_text(settings)`, so that a reader finds either the old file
// whole or the new one whole, whenever the writing stops: the text goes to
// ZANDRELL.NEW, is flushed to disk, and that file is renamed over the old
// one; then the directory is flushed. A failure before the rename removes
// ZANDRELL.NEW again and leaves the old file as it was. Throws `Failure`
// at the step that failed.
void write_settings(Platform& platform, const Settings& settings);

}  // namespace zandrell
