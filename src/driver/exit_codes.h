#pragma once
// What a run tells the batch file or mailer event that started it.

namespace zandrell {

// What a run ends with: its exit code.
enum class RunResult : int {
  work_done = 0,         // queue entries written, or a stopped run's commit finished (also: help text shown)
  nothing_taken = 1,     // stored messages found, none taken ("No Messages to Process")
  no_messages = 2,       // no stored message in the netmail directory
  failure = 3,           // a fatal error report or a start-up refusal
  no_configuration = 4,  // ZANDRELL.CFG not found
};

}  // namespace zandrell
