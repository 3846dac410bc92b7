// The test platform's power cut: what it leaves of the files is what was
// flushed, each file as itself, and nothing beside the files it put back.
// The sweeps under it are only as good as this likeness to a disk.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "support/scratch_platform.h"
#include "support/test_platform.h"

namespace zandrell::testing {
namespace {

// The cases pass this value-initialised Place wherever a call asks for one; what they check is the
// bytes left on the disk, not the place reported.
constexpr Place anywhere{};

// One row of the table. The map named after lists only what differs from the three starting files,
// because the test lays it over them; a file a row does not mention must come back untouched.
struct PowerCutCase {
  // Also becomes the test's name with every character but letters and digits turned into '_', so
  // two rows must still differ after that.
  const char* name;
  // What the run does before the power cut, with A.TXT ("old") and E.TXT
  // ("eee") in the current directory and SUB/B.TXT beside them.
  std::function<void(TestPlatform&, const ScratchDirectory&)> run;
  // Each file after the cut: its bytes, or nullopt when it is gone.
  std::map<std::string, std::optional<std::string>> after;
  // With first_half_kept, part of an unflushed write survives, its length halved and rounded down:
  // "new" written after "old" leaves "oldn", one byte of three.
  Unflushed unflushed = Unflushed::lost;
};
// GoogleTest finds this through the type's namespace and prints the row's name in place of the
// object's raw bytes.
inline void PrintTo(const PowerCutCase& c, std::ostream* out) { *out << c.name; }

// Offset 3 is the length of "old", so the file reads "oldnew" until the cut. The temporary handle
// closes at the end of the statement, with no flush asked for.
void append_new(TestPlatform& p, const ScratchDirectory&) { p.open_for_update("A.TXT", anywhere)->write_at(3, "new", anywhere); }

// The flush covers C.TXT's bytes only. Its name lasts only if the caller also flushes the
// directory, which is why the cases combine the two separately.
void make_c(TestPlatform& p, bool flush) {
  auto c = p.create_file("C.TXT", anywhere);
  c->write_at(0, "c", anywhere);
  if (flush) c->flush_to_disk(anywhere);
}

const std::vector<PowerCutCase>& cases() {
  // Built on the first call, so it does not depend on the order in which static objects are
  // initialised.
  static const std::vector<PowerCutCase> table = {
      {"an append never flushed is lost", append_new, {{"A.TXT", "old"}}},
      {"a flushed append stays, a later one is lost",
       [](TestPlatform& p, const ScratchDirectory&) {
         auto a = p.open_for_update("A.TXT", anywhere);
         a->write_at(3, "new", anywhere);
         a->flush_to_disk(anywhere);
         // Neither this growth nor the shrinking after it is flushed, so the cut has to undo both
         // and return to the six bytes "oldnew".
         a->write_at(6, "er", anywhere);
         a->truncate(2, anywhere);
       },
       {{"A.TXT", "oldnew"}}},
      {"a flush in a batch counts",
       [](TestPlatform& p, const ScratchDirectory&) {
         auto a = p.open_for_update("A.TXT", anywhere);
         a->write_at(3, "new", anywhere);
         // The batch holds a bare pointer, so the handle must stay open until flush_files returns.
         std::vector<FileToFlush> batch = {{a.get(), anywhere}};
         p.flush_files(batch);
       },
       {{"A.TXT", "oldnew"}}},
      {"a failed flush keeps nothing",
       [](TestPlatform& p, const ScratchDirectory&) {
         auto a = p.open_for_update("A.TXT", anywhere);
         a->write_at(3, "new", anywhere);
         // Set after the open and the write, so that the flush is the call that fails.
         p.fail_call(1, failure::device_io);
         EXPECT_THROW(a->flush_to_disk(anywhere), Failure);
       },
       {{"A.TXT", "old"}}},
      {"a file made and flushed, its directory not, is gone", [](TestPlatform& p, const ScratchDirectory&) { make_c(p, true); },
       {{"C.TXT", std::nullopt}}},
      {"a file made in a flushed directory, itself never flushed, is empty",
       [](TestPlatform& p, const ScratchDirectory&) {
         make_c(p, false);
         // Keeps the name but not the byte written, hence an empty file and not a missing one.
         p.flush_directory("", anywhere);
       },
       {{"C.TXT", ""}}},
      {"a file made and flushed in a flushed directory stays",
       [](TestPlatform& p, const ScratchDirectory&) {
         make_c(p, true);
         p.flush_directory("", anywhere);
       },
       {{"C.TXT", "c"}}},
      {"another directory's flush keeps no name here",
       [](TestPlatform& p, const ScratchDirectory&) {
         make_c(p, true);
         p.flush_directory("SUB\\", anywhere);
       },
       {{"C.TXT", std::nullopt}}},
      {"a rename is undone", [](TestPlatform& p, const ScratchDirectory&) { p.rename_file("A.TXT", "D.TXT", anywhere); },
       {{"A.TXT", "old"}, {"D.TXT", std::nullopt}}},
      {"a flushed rename stands",
       [](TestPlatform& p, const ScratchDirectory&) {
         p.rename_file("A.TXT", "D.TXT", anywhere);
         p.flush_directory("", anywhere);
       },
       {{"A.TXT", std::nullopt}, {"D.TXT", "old"}}},
      {"a rename over a file is undone, the file it replaced back",
       [](TestPlatform& p, const ScratchDirectory&) { p.rename_file("E.TXT", "A.TXT", anywhere); }, {{"A.TXT", "old"}, {"E.TXT", "eee"}}},
      {"a removed file comes back with its flushed bytes",
       [](TestPlatform& p, const ScratchDirectory&) {
         auto a = p.open_for_update("A.TXT", anywhere);
         a->write_at(3, "new", anywhere);
         a->flush_to_disk(anywhere);
         a->write_at(6, "er", anywhere);
         // Closes the handle before the remove. The "er" written last was not flushed, so the file
         // returns as "oldnew".
         a.reset();
         EXPECT_EQ(p.remove_file("A.TXT"), RemoveOutcome::removed);
       },
       {{"A.TXT", "oldnew"}}},
      {"a flushed remove stands",
       [](TestPlatform& p, const ScratchDirectory&) {
         EXPECT_EQ(p.remove_file("A.TXT"), RemoveOutcome::removed);
         p.flush_directory("", anywhere);
       },
       {{"A.TXT", std::nullopt}}},
      {"a torn write keeps its first half", append_new, {{"A.TXT", "oldn"}}, Unflushed::first_half_kept},
      {"a torn write after a cut keeps the cut",
       [](TestPlatform& p, const ScratchDirectory&) {
         auto a = p.open_for_update("A.TXT", anywhere);
         a->truncate(1, anywhere);
         // The truncation leaves "o" and this write makes "oxyz!". Half of its four bytes stay,
         // giving "oxy": the shortening holds although it was not flushed either.
         a->write_at(1, "xyz!", anywhere);
       },
       {{"A.TXT", "oxy"}}, Unflushed::first_half_kept},
      {"what another program does is durable",
       [](TestPlatform& p, const ScratchDirectory& dir) {
         // The hook waits for the directory_exists call with which the test sets off the cut. It
         // writes through the scratch directory, past the platform, so the new bytes are not
         // rolled back. The captured reference stays good because the directory belongs to the
         // test body, which outlives the run.
         p.before_call("directory_exists", 1, [&dir] { dir.write("A.TXT", "old and the mailer's"); });
         make_c(p, false);
         // The act runs (unlogged, as another program's) just before the cut.
       },
       {{"A.TXT", "old and the mailer's"}, {"C.TXT", std::nullopt}}},
  };
  return table;
}

class PowerCut : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCut, LeavesWhatWasFlushedEachFileAsItself) {
  const PowerCutCase& c = GetParam();
  ScratchPlatform s;
  s.dir.write("A.TXT", "old");
  s.dir.write("E.TXT", "eee");
  s.dir.write("SUB/B.TXT", "bee");
  // Taken before the run so that the end can tell the original A.TXT from a copy with equal bytes.
  // It is asked of the underlying system, since the test platform will have crashed by the second
  // reading.
  const std::optional<FileIdentity> a = s.system->identity_at("A.TXT", anywhere);
  // Comes after the starting files are written and before the run, so that the run's calls are the
  // ones the cut judges.
  s.platform.crash_as_power_cut(s.dir.path(), c.unflushed);
  c.run(s.platform, s.dir);
  // Set only once the run is over; the next call, directory_exists, is then the one that crashes.
  s.platform.crash_at_call(1);
  EXPECT_THROW(s.platform.directory_exists(""), SimulatedCrash);
  EXPECT_TRUE(s.platform.crashed());

  std::map<std::string, std::optional<std::string>> expected = {
      {"A.TXT", "old"}, {"E.TXT", "eee"}, {"SUB/B.TXT", "bee"}};
  for (const auto& [name, bytes] : c.after) expected[name] = bytes;
  // A snapshot holds only files that exist, so rows marked gone are dropped here. Comparing whole
  // maps then also catches a stray file left behind.
  std::erase_if(expected, [](const auto& file) { return !file.second; });
  std::map<std::string, std::optional<std::string>> found;
  for (const auto& [name, bytes] : s.dir.snapshot()) found[name] = bytes;
  EXPECT_EQ(found, expected);
  // Skipped where a flushed rename or remove has taken A.TXT away.
  if (expected.count("A.TXT")) {
    EXPECT_EQ(s.system->identity_at("A.TXT", anywhere), a) << "A.TXT is another file";
  }
}

// GoogleTest accepts only letters, digits and underscores here: "a rename is undone" becomes
// "a_rename_is_undone". The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, PowerCut, ::testing::ValuesIn(cases()), [](const auto& case_info) {
  std::string name;
  for (char ch : std::string(case_info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// The files kept alive for the cut lie beside the scratch directory while
// the platform lives, and go with it.
TEST(PowerCut, LeavesNothingBesideTheFiles) {
  ScratchDirectory dir;
  dir.write("A.TXT", "old");
  // Lists the siblings named after the scratch directory plus a dot; the dot keeps out another
  // directory whose longer name merely begins the same way.
  auto beside = [&dir] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path().parent_path()))
      if (entry.path().filename().string().starts_with(dir.path().filename().string() + "."))
        names.push_back(entry.path().filename().string());
    return names;
  };
  {
    // Declared before the platform that refers to it, so it is destroyed after it. The inner block
    // ends both before the last check.
    auto system = make_system_platform({}, dir.path().string());
    TestPlatform platform(*system);
    platform.crash_as_power_cut(dir.path());
    // Shows that something does lie beside the directory once the cut is armed; without this the
    // final check could pass for nothing.
    EXPECT_EQ(beside().size(), 1u);
    platform.crash_at_call(1);
    EXPECT_THROW(platform.directory_exists(""), SimulatedCrash);
  }
  EXPECT_EQ(beside(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zandrell::testing
