#include "commit/take_back_commit.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "commit/left_by_appends.h"

namespace zandrell {
namespace {

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// A power cut may keep any part of each write since the file's last
// flush, and leave holes of NUL bytes between the parts: each byte from
// the segment's position, as far as the run's bytes and the bytes they
// write over reach, is the run's, a NUL, or the old byte (or the 0x1A a
// write at a mark leaves). Nobody else wrote there: the file goes back
// as it was.
bool torn_by_the_run(std::string_view rest, const AppendingFile::Mark& mark, std::string_view ours) {
  std::string_view old = mark.overwritten;
  if (rest.size() > std::max(ours.size(), old.size())) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    bool run_s = (i < ours.size() && c == ours[i]) || c == '\0';
    bool old_s = i < old.size() && (c == old[i] || c == end_of_file_mark);
    if (!run_s && !old_s) return false;
  }
  return true;
}

// One queue file of the record, open while it is taken back.
class FileTakeBack {
 public:
  FileTakeBack(Platform& platform, const CommitRecord& record, CommitJournal& journal, std::size_t f, Place place)
      : platform_(platform), record_(record), journal_(journal), f_(f), path_(record.queue_files[f].path),
        place_(place) {}

  // False when the file is left as it is.
  bool run() {
    std::vector<RecordedSegment> segments = record_.segments_of(f_);
    std::vector<bool> done(segments.size() + 1);
    // A cut before the file's last segment was made and flushed before it.
    for (const RecordedCut& cut : record_.cuts)
      if (cut.file == f_ && cut.entry > segments.back().entry && settle(cut) && cut.segment > 0 && cut.segment <= segments.size()) done[cut.segment - 1] = true;
    for (std::size_t s = segments.size(); s-- > 0;)
      if (!done[s] && !take_back_segment(segments, s)) return false;
    return true;
  }

  // Once every file had its cuts: flushed whether any was made or not, so
  // that what the record goes on is what stays (a failed run's own writes
  // and cuts, not yet flushed, included).
  void flush() {
    if (file_) file_->flush_to_disk(place_);
  }

 private:
  // The file at the path when it is the one of `identity`, else null.
  File* file_of(const FileIdentity& identity) {
    // Open, it is the file at the path: another identity is not there.
    if (file_) return identity_ == identity ? file_.get() : nullptr;
    // The look first, so that no file is made where none is; the check
    // after the open, so that a file put there in between is not taken
    // for the run's.
    if (platform_.identity_at(path_, place_) != identity) return nullptr;
    std::unique_ptr<File> opened = platform_.open_for_update_alone(path_, place_);
    if (opened->facts(place_).identity != identity) return nullptr;
    file_ = std::move(opened);
    identity_ = identity;
    return file_.get();
  }

  std::string bytes_from(File& file, std::uint64_t from, std::uint64_t length) {
    return file.read_at(from, static_cast<std::size_t>(length - from), place_);
  }

  void make_cut(File& file, const RecordedCut& cut) { cut_queue_file(file, cut.from, cut.kept, place_); }

  // A journaled cut: true once its kept bytes stand, and nothing after
  // them, made again if need be.
  bool settle(const RecordedCut& cut) {
    File* file = file_of(cut.identity);
    if (!file) return false;
    std::uint64_t length = file->length(place_);
    if (length < cut.from) return false;
    std::string now = bytes_from(*file, cut.from, length);
    std::size_t written = std::min(common_prefix(now, cut.kept), cut.kept.size());
    // Not begun, truncated only, or part of the kept bytes written.
    bool part_way = now.size() == cut.old.size() || now.size() == cut.kept.size();
    if (part_way && std::string_view(now).substr(written) == std::string_view(cut.old).substr(written, now.size() - written)) {
      make_cut(*file, cut);
      return true;
    }
    // Anything else (a power cut kept an earlier state, another program
    // wrote since): the segments say what is the run's.
    return now == cut.kept;
  }

  bool take_back_segment(const std::vector<RecordedSegment>& segments, std::size_t s) {
    const RecordedSegment& segment = segments[s];
    File* file = file_of(segment.identity);
    if (!file) return true;  // the run's bytes went with the file that was there
    const AppendingFile::Mark& mark = segment.mark;
    std::uint64_t length = file->length(place_);
    if (length <= mark.position) return true;
    std::string rest = bytes_from(*file, mark.position, length);
    std::string ours = record_.segment_bytes(segments, s);
    std::string lead = mark.lead();
    RecordedCut cut{f_, s + 1, segment.identity, mark.position, rest, {}};
    if (length >= mark.length && (left_by_appends(rest, mark, ours) || torn_by_the_run(rest, mark, ours))) {
      if (length == mark.length && rest == mark.overwritten) return true;
      cut.kept = mark.overwritten;
    } else if (length < mark.length) {
      // Truncated since (the mailer sent it): a piece of the run's bytes goes.
      if (!std::string_view(ours).starts_with(rest)) return false;
      cut.kept = rest.substr(0, std::min(lead.size(), rest.size()));
      if (cut.kept == rest) return true;
    } else if (std::size_t rows_end = rows_before_others(rest, mark, ours); rows_end > 0) {
      cut.kept = lead + rest.substr(rows_end);
    } else {
      return false;
    }
    journal_.append(cut_entry(cut), place_);
    make_cut(*file, cut);
    return true;
  }

  Platform& platform_;
  const CommitRecord& record_;
  CommitJournal& journal_;
  std::size_t f_;
  const std::string& path_;
  Place place_;
  std::unique_ptr<File> file_;
  FileIdentity identity_;
};

}  // namespace

// Truncates, then writes the kept bytes: stopped between the two, the
// file ends where the cut ends it, and no piece of the run's bytes stands
// after what is kept.
void cut_queue_file(File& file, std::uint64_t from, std::string_view kept, Place place) {
  file.truncate(from + kept.size(), place);
  if (!kept.empty()) file.write_at(from, kept, place);
}

std::vector<std::size_t> every_queue_file(const CommitRecord& record) {
  std::vector<std::size_t> files(record.queue_files.size());
  for (std::size_t f = 0; f < files.size(); ++f) files[f] = f;
  return files;
}

std::vector<std::string> take_back_queue_files(Platform& platform, const CommitRecord& record,
                                               CommitJournal& journal, const std::vector<std::size_t>& files,
                                               Place place) {
  std::vector<std::string> left;
  std::exception_ptr failed_flush;
  for (std::size_t f : files) {
    // One file open at a time: a run at the least open-file limit has no
    // more to spare. Flushed before the next, closed then.
    FileTakeBack file(platform, record, journal, f, place);
    if (!file.run()) left.push_back(record.queue_files[f].path);
    try {
      file.flush();
    } catch (...) {
      if (!failed_flush) failed_flush = std::current_exception();
    }
  }
  if (failed_flush) std::rethrow_exception(failed_flush);
  return left;
}

void remove_taken_back_record(Platform& platform, CommitJournal& journal, Place place) {
  journal.append(taken_back_entry, place);
  (void)platform.remove_file(commit_record_name);
  platform.flush_directory("", place);
}

}  // namespace zandrell
