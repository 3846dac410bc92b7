#include "config/config_line_reader.h"

namespace zandrell {
namespace {
constexpr std::size_t piece_size = 4096;
constexpr int cr = 0x0D, lf = 0x0A, end_of_file_mark = 0x1A;
}  // namespace

ConfigLineReader::ConfigLineReader(File& file) : file_(file) {}

int ConfigLineReader::peek(Place place) {
  if (at_ == piece_.size()) {
    piece_offset_ += piece_.size();
    piece_ = file_.read_at(piece_offset_, piece_size, place);
    at_ = 0;
    if (piece_.empty()) return -1;
  }
  return static_cast<unsigned char>(piece_[at_]);
}

std::optional<std::string> ConfigLineReader::next_line(Place place) {
  int c = peek(place);
  if (c < 0 || c == end_of_file_mark) return std::nullopt;
  std::string line;
  while (c >= 0 && c != cr && c != end_of_file_mark) {
    line += static_cast<char>(c);
    ++at_;
    c = peek(place);
  }
  if (c == cr) {
    ++at_;
    if (peek(place) == lf) ++at_;
  }
  return line;
}

}  // namespace zandrell
