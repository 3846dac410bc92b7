#include "intake/text_store.h"

#include <algorithm>

namespace zandrell {

// A text longer than a block gets a block of its own, put before the last
// one, so that the room left in that one is still used.
std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > block_size) {
    auto own = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), own.get());
    std::string_view kept(own.get(), text.size());
    blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
    return kept;
  }
  if (block_size - used_ < text.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::copy(text.begin(), text.end(), at);
  used_ += text.size();
  return {at, text.size()};
}

}  // namespace zandrell
