#include "support/test_platform.h"

#include <algorithm>
#include <exception>
#include <new>
namespace zandrell::testing {
namespace {

// A directory lock, counted while held.
class CountedLock final : public RunLock {
 public:
  CountedLock(std::unique_ptr<RunLock> lock, std::shared_ptr<std::size_t> held)
      : lock_(std::move(lock)), held_(std::move(held)) {
    ++*held_;
  }
  ~CountedLock() override { --*held_; }
  CountedLock(const CountedLock&) = delete;
  CountedLock& operator=(const CountedLock&) = delete;

 private:
  std::unique_ptr<RunLock> lock_;
  std::shared_ptr<std::size_t> held_;
};

void next_day(ClockReading& clock) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (clock.year % 4 == 0 && clock.year % 100 != 0) || clock.year % 400 == 0;
  int in_month = clock.month == 2 && leap ? 29 : days[clock.month - 1];
  if (++clock.day <= in_month) return;
  clock.day = 1;
  if (++clock.month <= 12) return;
  clock.month = 1;
  ++clock.year;
}

}  // namespace

class TestPlatform::TestFile final : public File {
 public:
  TestFile(TestPlatform& platform, std::unique_ptr<File> file, std::string path)
      : platform_(platform), file_(std::move(file)), path_(std::move(path)) {}

  // Which file it is, asked of the decorated file once (not logged).
  FileIdentity identity() {
    if (!identity_) identity_ = file_->facts(Place{}).identity;
    return *identity_;
  }

  std::uint64_t length(Place place) override {
    if (platform_.begin_call("length " + path_)) throw Failure(platform_.fault_number_, place);
    return file_->length(place);
  }
  FileFacts facts(Place place) override {
    if (platform_.begin_call("facts " + path_)) throw Failure(platform_.fault_number_, place);
    return file_->facts(place);
  }
  std::string read_at(std::uint64_t offset, std::size_t size, Place place) override {
    if (platform_.begin_call("read_at " + path_)) throw Failure(platform_.fault_number_, place);
    return file_->read_at(offset, size, place);
  }
  void write_at(std::uint64_t offset, std::string_view bytes, Place place) override {
    if (platform_.begin_call("write_at " + path_)) {
      if (platform_.part_way_ && !platform_.crashed_) {
        file_->write_at(offset, bytes.substr(0, bytes.size() / 2), place);
        if (platform_.image_) platform_.image_->wrote(identity(), offset, bytes.substr(0, bytes.size() / 2));
      }
      throw Failure(platform_.fault_number_, place);
    }
    file_->write_at(offset, bytes, place);
    if (platform_.image_) platform_.image_->wrote(identity(), offset, bytes);
  }
  // Where the bytes go is asked of the decorated file, not logged: the
  // image needs it, the program does not look.
  void append_at_end(std::string_view bytes, Place place) override {
    if (platform_.begin_call("append_at_end " + path_)) {
      if (platform_.part_way_ && !platform_.crashed_) put_at_end(bytes.substr(0, bytes.size() / 2), place);
      throw Failure(platform_.fault_number_, place);
    }
    put_at_end(bytes, place);
  }
  void flush_to_disk(Place place) override {
    if (platform_.begin_call("flush_to_disk " + path_)) {
      if (platform_.failed_flush_put_down()) platform_.image_->flushed(identity());
      throw Failure(platform_.fault_number_, place);
    }
    file_->flush_to_disk(place);
    if (platform_.image_) platform_.image_->flushed(identity());
  }
  void truncate(std::uint64_t length, Place place) override {
    if (platform_.begin_call("truncate " + path_)) throw Failure(platform_.fault_number_, place);
    file_->truncate(length, place);
    if (platform_.image_) platform_.image_->truncated(identity(), length);
  }
  std::optional<FileTime> modified_time() override {
    if (platform_.begin_call("modified_time " + path_)) return std::nullopt;
    return file_->modified_time();
  }
  bool set_modified_time(FileTime time) override {
    if (platform_.begin_call("set_modified_time " + path_)) return false;
    return file_->set_modified_time(time);
  }
  ReadAttempt try_read_at(std::uint64_t offset, std::size_t size, Place place) override {
    if (platform_.begin_call("try_read_at " + path_)) return {"", platform_.fault_number_};
    return file_->try_read_at(offset, size, place);
  }

 private:
  void put_at_end(std::string_view bytes, Place place) {
    std::uint64_t end = file_->length(place);
    file_->append_at_end(bytes, place);
    if (platform_.image_) platform_.image_->wrote(identity(), end, bytes);
  }

  TestPlatform& platform_;
  std::unique_ptr<File> file_;
  std::string path_;
  std::optional<FileIdentity> identity_;
};

TestPlatform::TestPlatform(Platform& files) : files_(files) {}

void TestPlatform::fail_call(std::size_t k, int failure_number) {
  fail_at_ = calls_.size() + k;
  fault_number_ = failure_number;
  part_way_ = false;
}

void TestPlatform::fail_call_part_way(std::size_t k, int failure_number) {
  fail_call(k, failure_number);
  part_way_ = true;
}

void TestPlatform::crash_at_call(std::size_t k) { crash_at_ = calls_.size() + k; }

bool TestPlatform::begin_call(std::string what) {
  if (crashed_) return true;
  for (OtherProgram& other : before_)
    if (other.nth > 0 && what.starts_with(other.call) && --other.nth == 0) {
      if (image_) image_->other_program(other.act);
      else other.act();
    }
  calls_.push_back(std::move(what));
  if (crash_at_ && calls_.size() == *crash_at_) {
    crashed_ = true;
    if (image_) image_->cut();
    // A destructor's call while the stack unwinds must not throw: it only
    // stops reaching the files, as every call after it.
    if (std::uncaught_exceptions() > 0) return true;
    throw SimulatedCrash{calls_.size()};
  }
  if (out_of_memory_at_ && calls_.size() == *out_of_memory_at_) throw std::bad_alloc();
  if (auto also = also_fail_.find(calls_.size()); also != also_fail_.end()) {
    fault_number_ = also->second;
    part_way_ = false;
    return true;
  }
  return fail_at_ && calls_.size() == *fail_at_;
}

ClockReading TestPlatform::now() {
  ClockReading reading = now_;
  if (tick_ != 0) {
    constexpr int day = 24 * 60 * 60 * 100;
    int total = ((now_.hour * 60 + now_.minute) * 60 + now_.second) * 100 + now_.hundredths + tick_;
    // Past midnight the calendar moves on, as a real clock's does.
    for (; total >= day; total -= day) next_day(now_);
    now_.hundredths = total % 100;
    now_.second = total / 100 % 60;
    now_.minute = total / 6000 % 60;
    now_.hour = total / 360000;
  }
  return reading;
}

std::vector<std::string> TestPlatform::find_files(std::string_view pattern, Place place) {
  if (begin_call("find_files " + std::string(pattern))) {
    if (fault_number_ != 0 && !crashed_) throw Failure(fault_number_, place);
    return {};
  }
  return files_.find_files(pattern, place);
}

bool TestPlatform::directory_exists(std::string_view directory) {
  if (begin_call("directory_exists " + std::string(directory))) return false;
  return files_.directory_exists(directory);
}

void TestPlatform::flush_directory(std::string_view directory, Place place) {
  if (begin_call("flush_directory " + std::string(directory))) {
    if (failed_flush_put_down()) flushed_directory(directory, place);
    throw Failure(fault_number_, place);
  }
  files_.flush_directory(directory, place);
  if (image_) flushed_directory(directory, place);
}

void TestPlatform::flushed_directory(std::string_view directory, Place place) {
  if (std::optional<FileIdentity> flushed = files_.identity_at(directory.empty() ? "." : directory, place))
    image_->flushed_directory(*flushed);
}

std::unique_ptr<File> TestPlatform::wrap(std::unique_ptr<File> file, std::string_view path, bool emptied) {
  if (!file) return nullptr;
  auto wrapped = std::make_unique<TestFile>(*this, std::move(file), std::string(path));
  if (emptied && image_) image_->truncated(wrapped->identity(), 0);
  return wrapped;
}

std::unique_ptr<File> TestPlatform::open_for_reading(std::string_view path, Place place) {
  if (begin_call("open_for_reading " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.open_for_reading(path, place), path);
}

std::unique_ptr<File> TestPlatform::open_for_update(std::string_view path, Place place) {
  if (begin_call("open_for_update " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.open_for_update(path, place), path);
}

std::unique_ptr<File> TestPlatform::create_file(std::string_view path, Place place) {
  if (begin_call("create_file " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.create_file(path, place), path, true);
}

void TestPlatform::rename_file(std::string_view from, std::string_view to, Place place) {
  if (begin_call("rename_file " + std::string(from) + " " + std::string(to))) throw Failure(fault_number_, place);
  files_.rename_file(from, to, place);
}

std::unique_ptr<File> TestPlatform::open_new_for_update_alone(std::string_view path, Place place) {
  if (begin_call("open_new_for_update_alone " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.open_new_for_update_alone(path, place), path);
}

std::unique_ptr<File> TestPlatform::create_new_file(std::string_view path, Place place) {
  if (begin_call("create_new_file " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.create_new_file(path, place), path, true);
}

void TestPlatform::rename_file_to_new_name(std::string_view from, std::string_view to, Place place) {
  if (begin_call("rename_file_to_new_name " + std::string(from) + " " + std::string(to)))
    throw Failure(fault_number_, place);
  files_.rename_file_to_new_name(from, to, place);
}

RemoveOutcome TestPlatform::remove_file(std::string_view path) {
  if (begin_call("remove_file " + std::string(path))) return RemoveOutcome::refused;
  return files_.remove_file(path);
}

AttachedSource TestPlatform::open_attached_source(std::string_view path) {
  if (begin_call("open_attached_source " + std::string(path))) return {SourceLook::could_not_look, nullptr, 0};
  AttachedSource source = files_.open_attached_source(path);
  source.file = wrap(std::move(source.file), path);
  return source;
}

std::unique_ptr<File> TestPlatform::create_exclusive(std::string_view path, std::uint32_t permissions, Place place) {
  if (begin_call("create_exclusive " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.create_exclusive(path, permissions, place), path);
}

std::optional<std::uint32_t> TestPlatform::permissions_of(std::string_view path, Place place) {
  if (begin_call("permissions_of " + std::string(path))) throw Failure(fault_number_, place);
  return files_.permissions_of(path, place);
}

std::unique_ptr<File> TestPlatform::open_own_file(std::string_view path, bool for_update, Place place) {
  if (begin_call("open_own_file " + std::string(path))) throw Failure(fault_number_, place);
  return wrap(files_.open_own_file(path, for_update, place), path);
}

std::optional<FileIdentity> TestPlatform::identity_at(std::string_view path, Place place) {
  if (begin_call("identity_at " + std::string(path))) throw Failure(fault_number_, place);
  return files_.identity_at(path, place);
}

std::optional<Platform::FileAtPath> TestPlatform::file_at(std::string_view path, Place place) {
  if (begin_call("file_at " + std::string(path))) throw Failure(fault_number_, place);
  return files_.file_at(path, place);
}

OpenAttempt TestPlatform::try_open_for_reading(std::string_view path, Place place) {
  if (begin_call("try_open_for_reading " + std::string(path))) return {nullptr, fault_number_};
  OpenAttempt attempt = files_.try_open_for_reading(path, place);
  attempt.file = wrap(std::move(attempt.file), path);
  return attempt;
}

OpenAttempt TestPlatform::try_open_for_update(std::string_view path, Place place) {
  if (begin_call("try_open_for_update " + std::string(path))) return {nullptr, fault_number_};
  OpenAttempt attempt = files_.try_open_for_update(path, place);
  attempt.file = wrap(std::move(attempt.file), path);
  return attempt;
}

RemoveOutcome TestPlatform::remove_file_as_read(std::string_view path, const FileFacts& as_read) {
  if (begin_call("remove_file_as_read " + std::string(path)) || refuse_deletes_) return RemoveOutcome::refused;
  return files_.remove_file_as_read(path, as_read);
}

std::vector<std::string> TestPlatform::list_files(std::string_view pattern, Place place) {
  if (begin_call("list_files " + std::string(pattern))) throw Failure(fault_number_, place);
  return files_.list_files(pattern, place);
}

DirectoryAccess TestPlatform::directory_access(std::string_view directory) {
  if (begin_call("directory_access " + std::string(directory))) return {};
  return files_.directory_access(directory);
}

WriteAccess TestPlatform::write_access(std::string_view path) {
  if (begin_call("write_access " + std::string(path))) return {WriteLook::could_not_look, false, fault_number_};
  return files_.write_access(path);
}

void TestPlatform::hold_run_lock_elsewhere(std::optional<std::int64_t> milliseconds) {
  lock_busy_for_ever_ = !milliseconds;
  lock_busy_until_ = milliseconds ? std::optional(steady_ + *milliseconds) : std::nullopt;
}

LockAttempt TestPlatform::lock_run(std::string_view path, Place place) {
  if (begin_call("lock_run " + std::string(path))) throw Failure(fault_number_, place);
  if (no_run_locks_) return {LockAttempt::Outcome::no_locks, nullptr, failure::internal, {}};
  if (lock_busy_for_ever_ || (lock_busy_until_ && steady_ < *lock_busy_until_)) return {LockAttempt::Outcome::busy, nullptr, 0, {}};
  return files_.lock_run(path, place);
}

LockAttempt TestPlatform::lock_directory(std::string_view directory, Place place) {
  if (begin_call("lock_directory " + std::string(directory))) throw Failure(fault_number_, place);
  LockAttempt attempt = files_.lock_directory(directory, place);
  if (attempt.outcome == LockAttempt::Outcome::not_there) return attempt;
  if (std::find(no_locks_in_.begin(), no_locks_in_.end(), directory) != no_locks_in_.end())
    return {LockAttempt::Outcome::no_locks, nullptr, failure::internal, attempt.directory};
  auto held = directory_holds_.find(directory);
  if (held != directory_holds_.end() && (!held->second || steady_ < *held->second))
    return {LockAttempt::Outcome::busy, nullptr, 0, attempt.directory};
  if (attempt.lock) attempt.lock = std::make_unique<CountedLock>(std::move(attempt.lock), directory_locks_held_);
  return attempt;
}

void TestPlatform::flush_files(std::span<FileToFlush> files) {
  std::optional<Failure> first_failure;
  for (FileToFlush& flush : files) try {
      flush.flushed = false;
      if (flush.file) flush.file->flush_to_disk(flush.place);
      else flush_directory(flush.directory, flush.place);
      flush.flushed = true;
    } catch (const Failure& failure) {
      if (!first_failure) first_failure = failure;
    }
  if (first_failure) throw *first_failure;
}

void TestPlatform::remove_files_as_read(std::span<FileToRemove> files) {
  for (FileToRemove& file : files) remove_file_of_batch(file);
}

void TestPlatform::remove_file_of_batch(FileToRemove& file) {
  if (begin_call("remove_file_as_read " + file.path()) || refuse_deletes_) {
    file.outcome = RemoveOutcome::refused;
    return;
  }
  files_.remove_file_of_batch(file);
}

}  // namespace zandrell::testing
