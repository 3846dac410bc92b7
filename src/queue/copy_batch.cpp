#include "queue/copy_batch.h"

#include <algorithm>
#include <optional>

#include "intake/stored_message.h"
#include "platform/path_rules.h"
#include "commit/open_file_budget.h"

namespace zandrell {
namespace {

// 256 waiting copies keep every thread of a batch busy several times over;
// more would buy little and hold more files open.
constexpr std::size_t most_worth_waiting = 256;
// Kept for the files the run opens while copies wait: the source being
// copied and the target directory's listing.
constexpr std::size_t kept_for_others = 2;

}  // namespace

CopyBatch::CopyBatch(Platform& platform, ActivityLog& log, AttachTargetDirectory& target, std::size_t files_left)
    : platform_(platform),
      log_(log),
      target_(target),
      most_waiting_(files_to_keep_open(files_left, most_worth_waiting, kept_for_others)) {}

CopyOutcome CopyBatch::copy(std::string_view file_name, std::string_view source_dir) {
  // Two copies of one name would share one temporary file.
  std::string key = path_rules::case_key(file_name);
  if (std::any_of(in_line_.begin(), in_line_.end(),
                  [&](const InLine& in) { return in.copy && path_rules::case_key(in.copy->name()) == key; }))
    finish();

  std::unique_ptr<PendingCopy> written;
  CopyOutcome outcome;
  try {
    outcome = start_attached_file_copy(platform_, file_name, source_dir, target_, written);
  } catch (const Failure&) {
    // What came before this copy in the run is done, as it would have been
    // had each copy been made whole in turn; an earlier flush's failure is
    // then the one passed on.
    finish();
    throw;
  }
  InLine in;
  if (outcome == CopyOutcome::copied) {
    // Shown once the copy has its name, as the run's other lines about it.
    if (!written->dated()) {
      in.beep = true;
      in.line = "ERROR.  CANNOT SET DATE " + to_upper(target_.path_of(written->name()));
    }
    in.copy = std::move(written);
    in_line_.push_back(std::move(in));
    if (++waiting_ == most_waiting_) finish();
    return outcome;
  }
  in.beep = true;
  if (outcome == CopyOutcome::not_found)
    in.line = "ERROR.  CANNOT LOCATE " + to_upper(std::string(source_dir) + std::string(file_name));
  show(std::move(in));
  return outcome;
}

void CopyBatch::report(std::string line) {
  InLine in;
  in.line = std::move(line);
  in.order = ReportOrder::log_then_screen;
  show(std::move(in));
}

void CopyBatch::show(InLine in) {
  if (waiting_ > 0) return in_line_.push_back(std::move(in));
  if (in.beep) platform_.beep();
  if (!in.line.empty()) log_.report_line(in.line, in.order);
}

void CopyBatch::finish() {
  std::vector<FileToFlush> flushes;
  flushes.reserve(waiting_);
  for (InLine& in : in_line_)
    if (in.copy) flushes.push_back(in.copy->to_flush());
  std::optional<Failure> failed;
  try {
    platform_.flush_files(flushes);
  } catch (const Failure& failure) {
    failed = failure;
  }
  // Dropped on every way out, so no copy waits for a later batch.
  std::vector<InLine> done = std::move(in_line_);
  in_line_.clear();
  waiting_ = 0;
  const FileToFlush* flush = flushes.data();
  for (InLine& in : done) {
    if (in.copy) {
      if (!(flush++)->flushed) break;
      in.copy->finish();
    }
    if (in.beep) platform_.beep();
    if (!in.line.empty()) log_.report_line(in.line, in.order);
  }
  if (failed) throw *failed;
}

}  // namespace zandrell
