// Any bytes as ZANDRELL.CFG: `read_settings` gives settings or fails with
// failure 62 (too few lines) or 6 (an address number out of range); and a
// whole run with those settings, over a netmail directory holding one
// message, ends with a result and, on a failure, with its report and its
// words; it fails only on settings it could not read or on a directory no
// name reaches.

#include <cstdint>
#include <regex>
#include <string>

#include "config/read_settings.h"
#include "driver/main_sequence.h"
#include "fuzz_check.h"
#include "memory_platform.h"
#include "support/stored_message_builder.h"

using namespace zandrell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryPlatform platform;
  platform.put("ZANDRELL.CFG", std::string(reinterpret_cast<const char*>(data), size));
  std::optional<Settings> settings;
  try {
    settings = read_settings(platform);
  } catch (const Failure& failure) {
    FUZZ_CHECK((failure.number() == failure::input_past_end && failure.place() == Place::read_configuration) ||
               (failure.number() == failure::overflow && failure.place() == Place::configuration_number));
  }
  if (settings) {
    using testing::control_line;
    platform.put(settings->netmail_dir + "1.MSG", testing::StoredMessageBuilder{}
                                                      .with_subject("C:\\OUT\\A.ZIP 0A1B2C3D.TIC")
                                                      .to_node(240, 5)
                                                      .with_text(control_line("INTL 2:240/5 2:240/1") + control_line("FLAGS IMM"))
                                                      .bytes());
    platform.put(settings->attach_source_dir + "0A1B2C3D.TIC", "TIC file\r\n");
  }
  RunResult result = run_program(platform, {});
  // The report, then its words on one line of their own.
  static const std::regex report("(^|\n)Error [0-9]+ at pgm-ctr: [0-9]+\n[^\n]+\n$");
  FUZZ_CHECK((result == RunResult::failure) == std::regex_search(platform.screen(), report));
  // A directory setting holding a NUL byte names no directory: a run that
  // reaches it ends there with failure 64 (a name the system cannot take),
  // and every run reaches the netmail directory.
  auto holds_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (!settings || holds_nul(settings->netmail_dir)) {
    FUZZ_CHECK(result == RunResult::failure);
  } else if (!holds_nul(settings->queue_dir) && !holds_nul(settings->attach_source_dir) &&
             !holds_nul(settings->attach_target_dir)) {
    FUZZ_CHECK(result != RunResult::failure);
  }
  return 0;
}
