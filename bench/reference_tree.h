#pragma once
// The trees of the reference floor (floor.c and gen.py, in a directory of
// their own beside the repository): made by its generator, and the floor
// built from its source.

#include <cstddef>
#include <filesystem>
#include <string>

namespace zandrell::bench {

// The order in which the stored messages of a tree are written to its
// netmail directory: as the generator makes them (ascending numbers, so
// ascending identities and blocks on most file systems), or copied in a
// shuffled order, so that the names say nothing of where the files lie.
enum class TreeOrder { created, shuffled };

// Makes `tree` (which must not exist) with `gen.py tree size 7` from
// `reference`, netmail/ rewritten in `order`, and flushes it to disk.
// Throws std::runtime_error when the generator fails.
void make_reference_tree(const std::filesystem::path& reference, const std::filesystem::path& tree, std::size_t size,
                         TreeOrder order);

// The number of *.MSG files in `tree`/netmail.
std::size_t stored_messages(const std::filesystem::path& tree);

// Builds the floor from `reference`/floor.c with cc into `into`; the
// program's path, or empty when it cannot be built.
std::string build_reference_floor(const std::filesystem::path& reference, const std::filesystem::path& into);

}  // namespace zandrell::bench
