/*
 * Sorts positions in the batch by the identity each file was read with, leaving the batch itself
 * untouched; as_read must be set for every file compared.
 */
#include "platform/delete_order.h"

#include <algorithm>
#include <numeric>

namespace zandrell {

std::vector<std::size_t> in_identity_order(std::span<const FileToRemove> files) noexcept try {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [files](std::size_t a, std::size_t b) {
    return files[a].as_read->identity < files[b].as_read->identity;
  });
  return order;
} catch (...) {
  return {};
}

}  // namespace zandrell
