#pragma once
// The configuration the fuzz targets run under: netmail NETMAIL\, queue
// QUEUE\, TIC files from TICIN\ to TICOUT\, local messages only, default
// zone 2, own addresses 2:240/1 (the main one) and 2:240/5.

#include <string>

namespace zandrell::fuzzing {

inline std::string fuzz_configuration() {
  std::string text = "Zandrell fuzz system\r\nNETMAIL\\\r\nQUEUE\\\r\nTICIN\\\r\nTICOUT\\\r\nN\r\n2\r\n";
  text += "2\r\n240\r\n1\r\n2\r\n240\r\n5\r\n";
  for (int i = 2; i < 10; ++i) text += "\r\n\r\n\r\n";
  return text;
}

}  // namespace zandrell::fuzzing
