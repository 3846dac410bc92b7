#include "setup/setup_help.h"

#include "setup/setup_options.h"

namespace zandrell {
namespace {

constexpr std::string_view opening =
    "zrsetup makes and checks ZANDRELL.CFG, the configuration of Zandrell, in the\n"
    "current directory.\n"
    "\n"
    "  zrsetup               asks for each setting in turn (when standard input is a\n"
    "                        terminal), shows the result and writes it after a yes\n"
    "  zrsetup OPTION...     sets the settings given and keeps the others; writes\n"
    "                        the file, shows it or checks it\n"
    "\n"
    "Options:\n";

constexpr std::string_view closing =
    "\n"
    "A directory gets its trailing \"\\\" when it has none (\"/\" when it uses \"/\");\n"
    "\"\" is the current directory. A directory that does not exist is warned about,\n"
    "and the file is written all the same. When there is no ZANDRELL.CFG yet, the\n"
    "settings not given are: directories the current one, --non-local N, --zone the\n"
    "zone of the main address. Giving --address sets all ten entries: the ones not\n"
    "given are unused. A value may also follow its option after \"=\".\n"
    "\n"
    "Options combine: the settings given are written first, then --show prints\n"
    "them, then --check checks the file.\n"
    "\n"
    "The new file is written as ZANDRELL.NEW and then renamed over ZANDRELL.CFG,\n"
    "so an interrupted setup leaves the old file whole. Lines end in CR LF.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  --check found problems, --explain found what a run would stop on, --show\n"
    "     found lines that end in LF alone, there is no ZANDRELL.CFG to check or\n"
    "     show, or the interactive setup ended without writing\n"
    "  2  the command line is wrong (nothing is written)\n"
    "  3  the system failed (\"Error N at pgm-ctr: P\")\n";

}  // namespace

std::string setup_help_text() {
  std::string text(opening);
  for (const OptionSpec& option : setup_options()) {
    std::string left = "  " + std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    text += left;
    for (char c : option.help) text += c == '\n' ? "\n" + std::string(26, ' ') : std::string(1, c);
    text += "\n";
  }
  return text + std::string(closing);
}

}  // namespace zandrell
