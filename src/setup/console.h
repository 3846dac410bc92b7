#pragma once
// The setup program's terminal: lines typed in, text written out. The
// dialogue talks only to this, so a test can play the user.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace zandrell {

class Console {
 public:
  virtual ~Console() = default;
  // The next line typed, without its line end; nullopt once input has ended.
  virtual std::optional<std::string> read_line() = 0;
  // Shows `text` at once (a prompt need not end its line).
  virtual void write(std::string_view text) = 0;
};

// A console over two streams: standard input and output in the program,
// string streams in the tests.
class StreamConsole final : public Console {
 public:
  StreamConsole(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  std::optional<std::string> read_line() override;
  void write(std::string_view text) override;

 private:
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace zandrell
