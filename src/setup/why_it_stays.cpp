/*
 * Puts the outcome of examining a stored message into words. why_it_stays chooses the text by
 * verdict.rule and fills in details from the verdict, the row or the settings, with small helpers
 * for addresses, quoted lines and control bytes. It examines nothing again, so the three arguments
 * must belong together: the row of the same message, and the settings the verdict was reached
 * with.
 */
#include "setup/why_it_stays.h"

#include "config/check_settings.h"
#include "intake/stored_message.h"

namespace zandrell {
namespace {

std::string address_text(const OwnAddress& own) {
  return std::to_string(own.zone) + ":" + std::to_string(own.net) + "/" + std::to_string(own.node);
}

// A line of the text as the sysop is shown it: quoted, cut after its
// first 60 bytes ("..." then). Its control bytes are left for the line it
// goes into, which is made printable whole.
std::string shown_line(std::string_view line) {
  // A line of exactly 60 bytes is shown whole; one of 61 loses its last byte and gets the dots,
  // which stand outside the quotes.
  constexpr std::size_t longest_shown = 60;
  if (line.size() <= longest_shown) return "\"" + std::string(line) + "\"";
  return "\"" + std::string(line.substr(0, longest_shown)) + "\"...";
}

// The first control byte of a subject, as 0x.. in hexadecimal.
std::string control_byte_text(std::string_view subject) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  for (char c : subject)
    if (holds_control_byte(std::string_view(&c, 1))) {
      // Where char is signed, a byte from 0x80 up would be negative and its shift a negative
      // index. 0x1B gives the digits 1 and 11, so "0x1B".
      unsigned char b = static_cast<unsigned char>(c);
      return std::string("0x") + hex[b >> 4] + hex[b & 0xF];
    }
  return {};
}

}  // namespace

std::string why_it_stays(const Verdict& verdict, const MessageRow& row, const Settings& settings) {
  // Has no default, so that a compiler can warn about a rule without a case; such a rule would end
  // in the empty text below, the same as a taken message.
  switch (verdict.rule) {
    case Rule::taken: break;
    case Rule::gone: return "gone: removed while it was being read";
    case Rule::name_not_a_file_name:
      return "its name holds a \"\\\", so the path made of it would name another file (ERROR.  BAD MESSAGE)";
    case Rule::bad_length:
      // One rule covers both ends of the range: a length not below the shortest is taken to be too
      // long.
      return verdict.length < shortest_stored_message
                 ? "shorter than a message header (" + std::to_string(verdict.length) + " bytes; ERROR.  BAD MESSAGE)"
                 : "1 MiB or longer (ERROR.  BAD MESSAGE)";
    case Rule::not_file_attach: return "not a file attach";
    case Rule::already_sent: return "already sent";
    case Rule::not_local: return "not local (line 6 is not Y)";
    case Rule::text_not_empty:
      return "the text is not empty: " + std::to_string(verdict.length) + " bytes and no control line";
    // Here length counts the characters of the one line named, while under text_not_empty it is
    // the size of the whole text.
    case Rule::body_not_empty:
      return "the body is not empty: line " + std::to_string(verdict.line) + " has " +
             std::to_string(verdict.length) + " characters: " + shown_line(verdict.letter);
    case Rule::own_address:
      return "addressed to our own address " + address_text(settings.own_addresses[verdict.entry]);
    case Rule::point_of_other_node: return "a point of a node other than our main address";
    case Rule::bad_subject:
      return "its subject holds the control byte " + control_byte_text(row.attach_names) +
             " (ERROR.  BAD MESSAGE)";
    case Rule::number_too_large: return "a zone or point number beyond 32 bits (ERROR.  CANNOT QUEUE)";
    case Rule::unnamed_destination:
      return "its destination " + destination_text(row) + " does not fit a queue file name (ERROR.  CANNOT QUEUE)";
    case Rule::unreadable: return "cannot be read: " + refusal_words(verdict.refusal) + " (ERROR.  BAD MESSAGE)";
    case Rule::read_only: return "read-only, so it could not be deleted once queued (ERROR.  CANNOT DELETE)";
    case Rule::read_only_file_system:
      return "the netmail directory is on a read-only file system, so it could not be deleted once queued "
             "(ERROR.  CANNOT DELETE)";
    case Rule::directory_not_writable:
      return "this user may not write the netmail directory, so it could not be deleted once queued "
             "(ERROR.  CANNOT DELETE)";
    case Rule::owned_by_another_user:
      return "another user's file in a sticky netmail directory, so it could not be deleted once queued "
             "(ERROR.  CANNOT DELETE)";
  }
  return {};
}


// The point is written even when it is 0, as in 2:240/5.0, where address_text has none.
std::string destination_text(const MessageRow& row) {
  return std::to_string(row.dest_zone) + ":" + std::to_string(row.dest_net) + "/" + std::to_string(row.dest_node) +
         "." + std::to_string(row.dest_point);
}

}  // namespace zandrell
