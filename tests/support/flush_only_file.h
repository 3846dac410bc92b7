#pragma once
// A File that is nothing but its flush, for the cases of a batch of
// flushes: every other call does nothing and gives nothing.

#include "platform/platform.h"

namespace zandrell::testing {

class FlushOnlyFile : public File {
 public:
  std::uint64_t length(Place) override { return 0; }
  FileFacts facts(Place) override { return {}; }
  std::string read_at(std::uint64_t, std::size_t, Place) override { return ""; }
  void write_at(std::uint64_t, std::string_view, Place) override {}
  void append_at_end(std::string_view, Place) override {}
  std::optional<FileTime> modified_time() override { return std::nullopt; }
  bool set_modified_time(FileTime) override { return false; }
  void truncate(std::uint64_t, Place) override {}
  ReadAttempt try_read_at(std::uint64_t, std::size_t, Place) override { return {}; }
};

}  // namespace zandrell::testing
