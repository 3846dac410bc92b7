#pragma once
// The one way a run ends on a failure it does not handle itself.

#include <stdexcept>
#include <string>
#include <string_view>

namespace zandrell {

// Failure numbers reported by the fatal error report, one per kind of
// system failure, so that no failure goes unnamed. Batch files and sysops
// know a failure by its number: each number keeps its meaning from one
// release to the next.
namespace failure {
inline constexpr int overflow = 6;             // a number too large for its field
inline constexpr int out_of_memory = 7;        // the system could not give the memory asked for
inline constexpr int internal = 51;            // a system failure with no better number
inline constexpr int file_not_found = 53;      // a file to be read does not exist
inline constexpr int not_regular_file = 54;    // the log is a FIFO, a device or a directory
inline constexpr int not_own_file = 55;        // the program's own file belongs to another user, or others may write it
inline constexpr int device_io = 57;           // the device reported an I/O error
inline constexpr int file_exists = 58;         // a file that must be new already exists
inline constexpr int commit_record = 59;       // ZANDRELL.TXN cannot be read or makes no sense
inline constexpr int other_run_went_on = 60;   // the other run in the directory did not end within 10 minutes
inline constexpr int disk_full = 61;           // no space left (or over quota)
inline constexpr int input_past_end = 62;      // a text line read past the end of its file
inline constexpr int bad_file_name = 64;       // a name the system cannot take (too long, invalid)
inline constexpr int too_many_files = 67;      // too many files open
inline constexpr int device_unavailable = 68;  // the device is gone or not there
inline constexpr int write_protected = 70;     // the disk or file system is read-only
inline constexpr int access_refused = 75;      // access to a path or file refused
inline constexpr int path_not_found = 76;      // a directory in the path does not exist
}  // namespace failure

// The place of a failure: which step of the program failed. Each value is
// fixed, so a reported place keeps its meaning from one release to the next.
// Steps that cannot fail this way have no place: a delete is refused as a
// value, so 140, 142, 143 and 160 are never reported and stay free.
enum class Place : int {
  open_file_limit = 100,  // the start: the process may open fewer files than a run needs
  open_log = 110,
  write_log = 111,
  wait_for_other_run = 112,  // waiting for the run lock another run holds
  find_configuration = 120,  // looking for ZANDRELL.CFG: the directory could not be searched
  open_configuration = 121,
  read_configuration = 122,
  configuration_number = 123,
  list_netmail = 130,  // listing the netmail directory: missing or unreadable
  read_message = 141,
  mark_message_sent = 144,  // a message that could not be deleted, marked sent instead
  open_queue_file = 150,
  write_queue_file = 151,
  flush_queue_file = 152,
  flush_queue_directory = 153,
  take_back_queue_file = 154,  // a failed run cutting back what it appended
  // the commit record, ZANDRELL.TXN
  write_commit_record = 155,   // writing it before the first queue byte
  mark_commit_record = 156,    // marking it committed (or no longer)
  read_commit_record = 157,    // a run reading the record an earlier one left
  recover_queue_file = 158,    // that run cutting back an earlier run's lines
  flush_netmail_directory = 159,  // the deletes of the taken messages made durable
  check_queue_file = 168,  // each queue file written still the one at its path, before the deletes
  open_attached_file = 161,
  read_attached_file = 162,
  create_copy = 163,
  write_copy = 164,
  flush_copy = 165,
  replace_copy = 166,
  flush_copy_directory = 167,
  memory = 170,  // the system ran out of memory, wherever the run was
  // the setup program writing a new configuration
  create_new_configuration = 180,
  write_new_configuration = 181,
  flush_new_configuration = 182,
  replace_configuration = 183,
  flush_configuration_directory = 184,
};

// Thrown at the failing step, caught only by the main sequence, which
// shows the fatal error report ("Error N at pgm-ctr: P", what()) and the
// failure in words, and ends the run with exit code 3.
class Failure : public std::runtime_error {
 public:
  // `subject`: the file or directory the step was working on, as the run
  // names it ("" when none); `reason`: why it failed, in the system's
  // words or the raiser's own ("" when the number says all there is).
  Failure(int number, Place place, std::string subject = {}, std::string reason = {});
  int number() const { return number_; }
  Place place() const { return place_; }
  const std::string& subject() const { return subject_; }
  const std::string& reason() const { return reason_; }

 private:
  int number_;
  Place place_;
  std::string subject_;
  std::string reason_;
};

// What the system says for the errors that map to failure `number`, in
// the words POSIX systems use ("Permission denied" for access_refused);
// "" for a number no system error maps to. For the platforms whose own
// error texts are not at hand, and for failures raised without an error.
std::string_view reason_of_number(int number);

}  // namespace zandrell
