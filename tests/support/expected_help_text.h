#pragma once
// The help text exactly as the screen must show it, written out here
// rather than taken from the program, so a changed line fails the tests.

#include <string>

namespace zandrell::testing {

inline const std::string expected_help_text =
    "\n"
    "\n"
    "Currently, there are no command line options for Zandrell.\n"
    "\n"
    "\n"
    "Zandrell is used to move (empty) netmail file attachs from the netmail\n"
    "directory directly into the D'Bridge queue, using the correct priority.\n"
    "\n"
    "Please check the documentation for setup and how to use this program.\n"
    "\n"
    "\n";

}  // namespace zandrell::testing
