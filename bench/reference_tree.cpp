/*
 * Runs the generator and the C compiler as child processes to give the benchmark its input trees
 * and its floor program. A tree is generated first, its netmail directory is then rewritten if a
 * shuffled order is asked for, and the sync comes last so that it covers the writes of both steps.
 */
#include "reference_tree.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#include "child_process.h"

namespace zandrell::bench {
namespace fs = std::filesystem;

namespace {

// netmail/ written again, file by file in a shuffled order: new files, so
// new identities and blocks in that order.
void shuffle_netmail(const fs::path& tree) {
  fs::path netmail = tree / "netmail", made = tree / "netmail.made";
  fs::rename(netmail, made);
  fs::create_directory(netmail);
  std::vector<fs::path> files(fs::directory_iterator(made), fs::directory_iterator{});
  // Directory iteration has no defined order, so the names are sorted before the shuffle: only
  // then does the fixed seed give the same names the same permutation on every run.
  std::sort(files.begin(), files.end());
  std::shuffle(files.begin(), files.end(), std::mt19937(7));
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(netmail / file.filename(), std::ios::binary) << bytes;
  }
  fs::remove_all(made);
}

}  // namespace

void make_reference_tree(const fs::path& reference, const fs::path& tree, std::size_t size, TreeOrder order) {
  ChildCost made = run_child({"python3", (reference / "gen.py").string(), tree.string(), std::to_string(size), "7"},
                             tree.parent_path());
  if (made.exit_code != 0) throw std::runtime_error("gen.py failed on " + tree.string());
  if (order == TreeOrder::shuffled) shuffle_netmail(tree);
  ::sync();
}

std::size_t stored_messages(const fs::path& tree) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree / "netmail"))
    if (entry.path().extension() == ".MSG") ++count;
  return count;
}

std::string build_reference_floor(const fs::path& reference, const fs::path& into) {
  if (!fs::exists(reference / "floor.c") || !fs::exists(reference / "gen.py")) return "";
  // Absolute, so that neither the compiler's working directory nor that of a later caller changes
  // which file the path names.
  fs::path floor = fs::absolute(into) / "reference-floor";
  ChildCost built = run_child({"cc", "-O2", "-pthread", "-o", floor.string(), fs::absolute(reference / "floor.c").string()}, into);
  return built.exit_code == 0 ? floor.string() : "";
}

}  // namespace zandrell::bench
