#include "stopped_run.h"

#include <fstream>
#include <iterator>

#include "child_process.h"

namespace zandrell::bench {

bool stop_half_way_through_deletes(const std::string& strace, const std::string& program,
                                   const std::filesystem::path& tree, ExpectedRun& expected) {
  const std::string when = std::to_string(expected.taken.size() / 2 + 1);
  run_child({strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlink", "-e",
             "inject=unlink:signal=SIGKILL:when=" + when, program},
            tree, {"ZANDRELL_BATCH_THREADS=1"});
  std::ifstream in(tree / "ZANDRELL.TXN", std::ios::binary);
  std::string record{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (record.find("STATE COMMITTED") == std::string::npos) return false;
  std::filesystem::rename(tree / "ZANDRELL.LOG", tree / "ZANDRELL.OLD");
  // "Recovered ...", then "Reading Netmail Messages" and "No Messages to
  // Process" for the messages that stay, or "No Messages in Netmail".
  expected.exit_code = 0;
  expected.log_lines = expected.kept.empty() ? 2 : 3;
  return true;
}

}  // namespace zandrell::bench
