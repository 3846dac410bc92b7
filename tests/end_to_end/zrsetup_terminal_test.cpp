// The interactive zrsetup in a real terminal: tmux runs it in a pane, the
// test types into the pane and reads the screen back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/configuration_builder.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace zandrell::testing {
namespace {

// tmux on the search path, or "" when it is not installed.
std::string tmux_program() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', at), dirs.size());
    std::string candidate = dirs.substr(at, end - at) + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

std::string without_trailing_blanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One tmux server of its own (its socket in a scratch directory), with one
// pane running the shell command `command` in `dir`.
class Terminal {
 public:
  Terminal(std::string tmux, const std::filesystem::path& dir, const std::string& command)
      : tmux_(std::move(tmux)), dir_(dir) {
    ProgramRun started =
        tmux_run({"-f", "/dev/null", "new-session", "-d", "-s", "zrsetup", "-x", "100", "-y", "60", command});
    if (started.exit_code != 0) throw std::runtime_error("tmux did not start: " + started.screen);
  }
  ~Terminal() { tmux_run({"kill-server"}); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Types `line` and Enter once `prompt` is on the screen, and waits until
  // the terminal shows the line typed after it.
  ::testing::AssertionResult answer(const std::string& prompt, const std::string& line) {
    // The screen is compared without blanks at the ends of its lines.
    if (!wait_for(without_trailing_blanks(prompt)))
      return ::testing::AssertionFailure() << "no prompt \"" << prompt << "\" on\n" << screen();
    if (!line.empty()) tmux_run({"send-keys", "-t", "zrsetup", "-l", line});
    tmux_run({"send-keys", "-t", "zrsetup", "Enter"});
    if (!wait_for(without_trailing_blanks(prompt + line) + "\n"))
      return ::testing::AssertionFailure() << "\"" << line << "\" not echoed on\n" << screen();
    return ::testing::AssertionSuccess();
  }

  // True once `text` is on the screen; false when it has not come after
  // many tries (the program is stuck or asks something else).
  bool wait_for(const std::string& text) {
    for (int tries = 0; tries < 1000; ++tries) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The whole pane, wrapped lines joined, without blanks at the ends of
  // the lines (where joining keeps them).
  std::string screen() {
    std::string captured = tmux_run({"capture-pane", "-p", "-J", "-t", "zrsetup"}).screen, text;
    for (std::size_t at = 0; at < captured.size();) {
      std::size_t end = std::min(captured.find('\n', at), captured.size());
      text += without_trailing_blanks(captured.substr(at, end - at)) + "\n";
      at = end + 1;
    }
    return text;
  }

 private:
  std::string socket() const { return (socket_dir_.path() / "tmux").string(); }

  ProgramRun tmux_run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-S", socket()});
    return run_program(tmux_, dir_, arguments);
  }

  ScratchDirectory socket_dir_;
  std::string tmux_;
  std::filesystem::path dir_;
};

TEST(ZrsetupTerminal, AsksInTheTerminalAndWritesAfterYes) {
  // A real terminal is a POSIX one here; under Wine the console is emulated.
  if (program_system() == ProgramSystem::windows) GTEST_SKIP() << "the terminal test drives the POSIX program";
  std::string tmux = tmux_program();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  ScratchDirectory dir;
  dir.make_directory("NETMAIL");
  dir.make_directory("QUEUE");
  dir.make_directory("TICOUT");
  Terminal terminal(tmux, dir.path(), "'" + zrsetup_program() + "'; echo \"[exit $?]\"; read end");

  ASSERT_TRUE(terminal.answer("First line (a note of your own; not used) [Zandrell configuration, written by zrsetup]: ",
                  "Zandrell test system"));
  ASSERT_TRUE(terminal.answer("Netmail directory (the *.MSG files) [empty: the current directory]: ", "NETMAIL"));
  ASSERT_TRUE(terminal.answer("Queue directory (D'Bridge's queue files) [empty: the current directory]: ", "QUEUE\\"));
  ASSERT_TRUE(terminal.answer("Attach source directory (where attached TIC files are) [empty: the current directory]: ", "TICIN"));
  ASSERT_TRUE(terminal.wait_for("  Warning: the directory TICIN\\ does not exist.")) << terminal.screen();
  ASSERT_TRUE(terminal.answer("Attach target directory (where TIC files are copied to) [empty: the current directory]: ",
                  "TICOUT"));
  ASSERT_TRUE(terminal.answer("Take file attaches without the Local attribute too, Y or N [N]: ", ""));
  ASSERT_TRUE(terminal.answer("Main address (entry 0), zone:net/node [unused]: ", "2:240/1"));
  ASSERT_TRUE(terminal.answer("Default zone (for messages without an INTL line) [2]: ", ""));
  ASSERT_TRUE(terminal.answer("Address 1, zone:net/node [unused]: ", "2:240/5"));
  for (int i = 2; i < 10; ++i)
    ASSERT_TRUE(terminal.answer("Address " + std::to_string(i) + ", zone:net/node [unused]: ", ""));
  ASSERT_TRUE(terminal.wait_for("11-13  address 1                  2:240/5")) << terminal.screen();
  EXPECT_FALSE(dir.exists("ZANDRELL.CFG")) << "written before the yes";
  ASSERT_TRUE(terminal.answer("Write ZANDRELL.CFG? (yes/no): ", "yes"));
  ASSERT_TRUE(terminal.wait_for("ZANDRELL.CFG written.\n[exit 0]")) << terminal.screen();

  EXPECT_EQ(dir.read("ZANDRELL.CFG"), ConfigurationBuilder{}.own(1, "2", "240", "5").text());
}

}  // namespace
}  // namespace zandrell::testing
