#pragma once
// What the screen shows outside the progress lines.

#include <array>
#include <string_view>

namespace zandrell {

inline constexpr std::string_view banner_text = " Zandrell v1.04, 21 Jun 93, ";
inline constexpr std::string_view maker_notice = "by the Zandrell project";

// Shown after the banner when the command line holds any text.
inline constexpr std::array<std::string_view, 11> help_lines = {
    "",
    "",
    "Currently, there are no command line options for Zandrell.",
    "",
    "",
    "Zandrell is used to move (empty) netmail file attachs from the netmail",
    "directory directly into the D'Bridge queue, using the correct priority.",
    "",
    "Please check the documentation for setup and how to use this program.",
    "",
    "",
};

inline constexpr std::string_view missing_configuration_text =
    "ZANDRELL.CFG was not found, please run ZRSETUP.EXE";

// Shown on the screen, and stamped in the log, when another run holds the
// run lock.
inline constexpr std::string_view waiting_text = "Waiting for the other run in this directory to end";
// A stamped report line when the file system cannot lock at all.
inline constexpr std::string_view no_locks_text = "This file system has no locks: running unlocked";

}  // namespace zandrell
