#pragma once
// File attaches as the GoldED+ editor saves them into the netmail
// directory of the system 2:240/1 (the tests' main address).

#include <string>

#include "support/stored_message_builder.h"

namespace zandrell::testing {

// The kludges GoldED+ writes above a netmail's body: the INTL line (given
// whole), its MSGID, PID and CHRS lines.
inline std::string golded_kludges(const std::string& intl) {
  return control_line(intl) + control_line("MSGID: 2:240/1 67a1c0de") + control_line("PID: GED+LNX 1.1.5-b20170303") +
         control_line("CHRS: CP437 2");
}

// "Send via ZoneGate" for the addressee 3:633/280: the header names the
// gate 2:2/3, the INTL line the addressee; a file attach, private, local,
// kill/sent, saved with an empty body (no template, tearline or origin).
inline StoredMessageBuilder golded_zone_gate_attach() {
  return StoredMessageBuilder{}
      .with_subject("C:\\FILES\\NODELIST.ZIP")
      .to_node(2, 3)
      .with_attributes(local_attach | 0x0001 | 0x0080)
      .with_text(golded_kludges("INTL 3:633/280 2:240/1") + std::string(1, '\0'));
}

// The same attach saved with GoldED+'s template, tearline and origin
// around an otherwise empty body, sent directly to 2:240/5.
inline StoredMessageBuilder golded_attach_with_template() {
  return StoredMessageBuilder{}
      .with_subject("C:\\FILES\\NODELIST.ZIP")
      .to_node(240, 5)
      .with_attributes(local_attach | 0x0001 | 0x0080)
      .with_text(golded_kludges("INTL 2:240/5 2:240/1") + "Hello Sysop!\r\r\r\rGreetings, Sysop\r\r" +
                 "--- GoldED+/LNX 1.1.5-b20170303\r * Origin: Zandrell test system (2:240/1)\r" +
                 std::string(1, '\0'));
}

}  // namespace zandrell::testing
