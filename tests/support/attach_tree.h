#pragma once
// The tree of the tests that count or fault a run's calls: ZANDRELL.CFG,
// an empty QUEUE directory and `count` plain attaches, NETMAIL/1.MSG on,
// message i attaching C:\F\N<i>.ZIP to node 240/(first_node + i % nodes).

#include <cstdint>
#include <string>

#include "support/configuration_builder.h"
#include "support/scratch_directory.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {

inline void lay_out_attaches(const ScratchDirectory& dir, int count, int first_node, int nodes) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  dir.make_directory("QUEUE");
  for (int i = 1; i <= count; ++i)
    dir.write("NETMAIL/" + std::to_string(i) + ".MSG",
              StoredMessageBuilder{}
                  .with_subject("C:\\F\\N" + std::to_string(i) + ".ZIP")
                  .to_node(240, static_cast<std::uint16_t>(first_node + i % nodes))
                  .bytes());
}

}  // namespace zandrell::testing
