#include "support/package_files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_program.h"
#include "support/search_path.h"

namespace zandrell::testing {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string gunzipped(const fs::path& file) {
  std::string gzip = find_on_path("gzip");
  if (gzip.empty()) throw std::runtime_error("gzip is not on PATH");
  ProgramRun run = run_program(gzip, file.parent_path(), {"-dc", file.string()});
  if (run.exit_code != 0) throw std::runtime_error("gzip -dc " + file.string() + " failed");
  return run.raw_screen;
}

bool lines_end_in_crlf(const std::string& text) {
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
  for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', lf + 1))
    if (lf == 0 || text[lf - 1] != '\r') return false;
  return true;
}

std::string with_lf_line_ends(const std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lf += text[i];
  return lf;
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<fs::path> manual_pages_in(const fs::path& docs) {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(docs))
    if (entry.path().extension() == ".1" || entry.path().extension() == ".5") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

}  // namespace zandrell::testing
