#pragma once
// The platform the unit tests run the program on: files and directories go
// to a real platform (normally the system one in a scratch directory), while
// the clock is fixed, the screen is captured, the command line and system
// facts are set by the test, every file call is logged, and any one of them
// can be made to fail or to stop the run dead.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/durable_image.h"

namespace zandrell::testing {

// Thrown by a call chosen to stop the run as a crash or power cut would: not
// a `Failure`, so nothing in the program handles it.
struct SimulatedCrash {
  std::size_t call = 0;
};

class TestPlatform final : public Platform {
 public:
  explicit TestPlatform(Platform& files);

  // --- what the test sets --------------------------------------------
  void set_now(ClockReading now) { now_ = now; }
  // Each clock read moves the clock on by this many hundredths (the date
  // moves on past midnight).
  void set_tick(int hundredths) { tick_ = hundredths; }
  void set_command_tail(std::string tail) { tail_ = std::move(tail); }
  void set_system_facts(SystemFacts facts) { facts_ = facts; }
  // The files the process may still open: `n`, less one for each
  // directory lock that lock_directory gave and that is still held (its
  // descriptor, on POSIX).
  void set_files_left_to_open(std::size_t n) { files_left_ = n; }
  // Another run holds the run lock until the steady clock has moved on by
  // `milliseconds` from now (for ever when nullopt): lock_run answers busy
  // until then. Only pause() moves the steady clock, by the time paused.
  void hold_run_lock_elsewhere(std::optional<std::int64_t> milliseconds);
  // The file system cannot lock: lock_run answers no_locks from now on.
  void set_no_run_locks() { no_run_locks_ = true; }
  // The same for lock_directory of the directory text `directory`, as the
  // run passes it: busy while another run holds it (as
  // hold_run_lock_elsewhere), or no_locks from now on. Either answer
  // names the directory the decorated platform finds at the text.
  void hold_directory_lock_elsewhere(std::string directory, std::optional<std::int64_t> milliseconds) {
    directory_holds_[std::move(directory)] = milliseconds ? std::optional(steady_ + *milliseconds) : std::nullopt;
  }
  void set_no_locks_in(std::string directory) { no_locks_in_.push_back(std::move(directory)); }

  // The k-th file call from now on (counting from 1) fails: calls that
  // report failure as a value give that value (nothing found, refused),
  // the others throw `Failure` with `failure_number` at their place.
  void fail_call(std::size_t k, int failure_number);
  // As fail_call, but a write_at chosen writes the first half of its bytes
  // before it fails, as a write that fills the disk does.
  void fail_call_part_way(std::size_t k, int failure_number);
  // A second failure in the same run: the k-th file call from now on fails
  // as fail_call's does, with `failure_number` (never part way).
  void also_fail_call(std::size_t k, int failure_number) { also_fail_[calls_.size() + k] = failure_number; }
  // The k-th file call from now on throws std::bad_alloc instead of running,
  // as when the memory it needs cannot be had.
  void run_out_of_memory_at_call(std::size_t k) { out_of_memory_at_ = calls_.size() + k; }
  // Every remove_file_as_read from now on is refused (logged, and offered
  // to the other faults, but not carried out).
  void refuse_every_delete() { refuse_deletes_ = true; }
  // The k-th file call throws `SimulatedCrash` instead of running. From
  // then on nothing reaches the files, as after a real crash: a call made
  // while the stack unwinds (a destructor's cleanup) is not logged, does
  // nothing and gives its failure value. When the k-th call is itself made
  // while the stack unwinds, it does not throw but is the crash all the same.
  void crash_at_call(std::size_t k);
  // Power-cut mode: from now on the crash of crash_at_call is a power cut.
  // The run stops as at a crash, and the files and directories below
  // `root` (a directory the decorated platform works in) go back to what
  // was flushed: each file's bytes to its last flush_to_disk (alone or in
  // a flush_files batch), each directory's names to its last
  // flush_directory, with `unflushed` the part of a later write that
  // reached the disk and `failed_flush` what a failed flush put down. What
  // is below `root` now, and what a before_call act does there, is durable
  // at once. durable_image.h gives the whole model.
  void crash_as_power_cut(const std::filesystem::path& root, Unflushed unflushed = Unflushed::lost,
                          FailedFlush failed_flush = FailedFlush::put_down_nothing) {
    image_ = std::make_unique<DurableImage>(root, unflushed, failed_flush);
  }
  // Another program's doing: `act` runs once, just before the `nth` file
  // call from now on (counting from 1) whose text (as calls() shows it)
  // starts with `call`, as when the mailer works on a queue file while the
  // run is held there. The call then runs as it would.
  void before_call(std::string call, std::size_t nth, std::function<void()> act) {
    before_.push_back({std::move(call), nth, std::move(act)});
  }
  bool crashed() const { return crashed_; }

  // --- what the test reads -------------------------------------------
  // The screen: "\n" ends a line, "<CLS>" marks a clearing, "<BEEP>" a beep.
  const std::string& screen() const { return screen_; }
  int beeps() const { return beeps_; }
  // Every file call so far, as "name argument", in order.
  const std::vector<std::string>& calls() const { return calls_; }
  std::size_t call_count() const { return calls_.size(); }

  // --- Platform --------------------------------------------------------
  SystemFacts system_facts() override { return facts_; }
  std::string command_tail() override { return tail_; }
  void clear_screen() override { screen_ += "<CLS>"; }
  void write_screen(std::string_view text) override { screen_ += text; at_line_start_ = false; }
  void end_screen_line() override { screen_ += '\n'; at_line_start_ = true; }
  void start_screen_line() override { if (!at_line_start_) end_screen_line(); }
  void beep() override { screen_ += "<BEEP>"; ++beeps_; }
  ClockReading now() override;
  std::int64_t steady_milliseconds() override { return steady_; }
  void pause(int milliseconds) override { steady_ += milliseconds; }

  // Failed with failure number 0, nothing found; with any other, a search
  // that could not look: `Failure` at its place.
  std::vector<std::string> find_files(std::string_view pattern, Place place) override;
  bool directory_exists(std::string_view directory) override;
  void flush_directory(std::string_view directory, Place place) override;
  std::unique_ptr<File> open_for_reading(std::string_view path, Place place) override;
  std::unique_ptr<File> open_for_update(std::string_view path, Place place) override;
  std::unique_ptr<File> create_file(std::string_view path, Place place) override;
  void rename_file(std::string_view from, std::string_view to, Place place) override;
  std::unique_ptr<File> create_new_file(std::string_view path, Place place) override;
  std::unique_ptr<File> open_new_for_update_alone(std::string_view path, Place place) override;
  void rename_file_to_new_name(std::string_view from, std::string_view to, Place place) override;
  // Throws only `SimulatedCrash`, as every call may.
  RemoveOutcome remove_file(std::string_view path) override;
  // Failed, open_attached_source could not look; the other two throw.
  AttachedSource open_attached_source(std::string_view path) override;
  std::unique_ptr<File> create_exclusive(std::string_view path, std::uint32_t permissions, Place place) override;
  std::optional<std::uint32_t> permissions_of(std::string_view path, Place place) override;
  std::unique_ptr<File> open_own_file(std::string_view path, bool for_update, Place place) override;
  std::optional<FileIdentity> identity_at(std::string_view path, Place place) override;
  std::optional<FileAtPath> file_at(std::string_view path, Place place) override;
  // Not a file call: not logged, never failed. The decorated platform's
  // answer unless the test set its own.
  std::size_t files_left_to_open() override {
    return files_left_ ? *files_left_ - std::min(*files_left_, *directory_locks_held_) : files_.files_left_to_open();
  }
  // Failed, these give their failure values: no file and the fault's
  // number as the refusal, refused, an empty access; list_files and
  // lock_run and lock_directory throw. They answer as the test set them
  // (busy, no locks), else as the decorated platform does.
  OpenAttempt try_open_for_reading(std::string_view path, Place place) override;
  OpenAttempt try_open_for_update(std::string_view path, Place place) override;
  RemoveOutcome remove_file_as_read(std::string_view path, const FileFacts& as_read) override;
  std::vector<std::string> list_files(std::string_view pattern, Place place) override;
  DirectoryAccess directory_access(std::string_view directory) override;
  LockAttempt lock_run(std::string_view path, Place place) override;
  // Failed, could_not_look with the fault's number as the refusal.
  WriteAccess write_access(std::string_view path) override;
  LockAttempt lock_directory(std::string_view directory, Place place) override;
  // One call after another in the batch's order, each logged and offered
  // to the faults as the single call is (flush_to_disk,
  // remove_file_as_read): the same calls in the same order in every run. A
  // crash stops the batch at once; a failed flush only after the rest of
  // the batch.
  void flush_files(std::span<FileToFlush> files) override;
  void remove_files_as_read(std::span<FileToRemove> files) override;
  // Logged as remove_file_as_read, and offered to the faults as it is.
  void remove_file_of_batch(FileToRemove& file) override;

 private:
  // The File the open calls give: its calls are logged and can fail too.
  class TestFile;

  // Logs a call; true when it is the one chosen to fail (a crash throws).
  bool begin_call(std::string what);
  // In power-cut mode, a failed flush that puts down all it was to flush.
  bool failed_flush_put_down() const { return image_ && !crashed_ && image_->failed_flush_put_down(); }
  void flushed_directory(std::string_view directory, Place place);
  // `file`, opened at `path`, logged; `emptied` when the open cut it to nothing.
  std::unique_ptr<File> wrap(std::unique_ptr<File> file, std::string_view path, bool emptied = false);

  Platform& files_;
  ClockReading now_{2026, 12, 20, 12, 0, 0, 0};
  int tick_ = 0;
  std::int64_t steady_ = 1'000'000;
  std::optional<std::int64_t> lock_busy_until_;
  bool lock_busy_for_ever_ = false;
  bool no_run_locks_ = false;
  // Held elsewhere until then (for ever: nullopt).
  std::map<std::string, std::optional<std::int64_t>, std::less<>> directory_holds_;
  std::vector<std::string> no_locks_in_;
  // Shared with each directory lock given, which counts itself while held.
  std::shared_ptr<std::size_t> directory_locks_held_ = std::make_shared<std::size_t>(0);
  std::string tail_;
  SystemFacts facts_;
  std::string screen_;
  bool at_line_start_ = true;
  int beeps_ = 0;
  std::vector<std::string> calls_;
  std::optional<std::size_t> fail_at_, crash_at_;
  bool crashed_ = false;
  int fault_number_ = 0;
  bool part_way_ = false;
  std::optional<std::size_t> files_left_;
  std::map<std::size_t, int> also_fail_;
  std::optional<std::size_t> out_of_memory_at_;
  bool refuse_deletes_ = false;
  struct OtherProgram {
    std::string call;
    std::size_t nth;
    std::function<void()> act;
  };
  std::vector<OtherProgram> before_;
  // In power-cut mode, what a power cut leaves.
  std::unique_ptr<DurableImage> image_;
};

}  // namespace zandrell::testing
