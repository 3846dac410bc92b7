#pragma once
// What becomes of a stored message, and the rule that decided it: the
// reading pass acts on it, and the sysop can be told it in plain words.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zandrell {

enum class Rule {
  taken,                // a local, unsent file attach with an empty body
  gone,                 // removed since the search found it
  name_not_a_file_name, // a listed name holding a "\" (POSIX): its path would name another file
  bad_length,           // shorter than a header, or 1 MiB or longer
  not_file_attach,      // the file-attached bit is clear
  already_sent,         // the sent bit is set
  not_local,            // the local bit is clear and non-local ones are not taken
  text_not_empty,       // no control line, and a text longer than 3 bytes
  body_not_empty,       // a line of the text that may hold a letter (see `line`)
  own_address,          // addressed to one of our own addresses (see `entry`)
  point_of_other_node,  // a point (TOPT) of a node other than our main address
  bad_subject,          // the subject holds a control byte or 0x7F
  number_too_large,     // a zone or point beyond 32 bits
  unnamed_destination,  // a destination that three base-36 digits cannot name
  unreadable,           // the file could not be opened or read (see `refusal`)
  // It could not be deleted once queued, so it would be queued on every run:
  read_only,               // the file is read-only
  read_only_file_system,   // the netmail directory's file system is mounted read-only
  directory_not_writable,  // the running user may not write the netmail directory
  owned_by_another_user,   // a sticky netmail directory, and the file is another user's
};

struct Verdict {
  Rule rule = Rule::taken;
  std::size_t line = 0;    // body_not_empty: the line that is too long, from 1
  // body_not_empty: that line's length, CR included; text_not_empty: the
  // text's length; bad_length: the file's length.
  std::uint64_t length = 0;
  std::size_t entry = 0;   // own_address: the own-address entry, 0 to 9
  int refusal = 0;         // unreadable: the failure number that refused it
  // body_not_empty: that line's bytes as stored, without its CR.
  std::string letter = {};
};

}  // namespace zandrell
