#pragma once
// Texts kept for the rest of a run, many of them, each written once: the
// names and subjects of the taken messages. They lie one after another in
// blocks of 64 KiB, so that a text costs its own bytes and no block is
// ever moved: a view of a kept text stays valid as long as the store.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace zandrell {

class TextStore {
 public:
  TextStore() = default;
  TextStore(TextStore&&) = default;
  TextStore& operator=(TextStore&&) = default;

  // A copy of `text` in the store, valid while the store lives.
  std::string_view keep(std::string_view text);

 private:
  static constexpr std::size_t block_size = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = block_size;  // of the last block: a new store has none with room
};

}  // namespace zandrell
