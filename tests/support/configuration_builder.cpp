#include "support/configuration_builder.h"

namespace zandrell::testing {

std::string ConfigurationBuilder::text() const {
  std::string out;
  for (const std::string* line : {&first_line, &netmail_dir, &queue_dir, &attach_source_dir, &attach_target_dir,
                                  &include_non_local, &default_zone})
    out += *line + "\r\n";
  for (const auto& address : own_addresses)
    for (const std::string& part : address) out += part + "\r\n";
  return out;
}

}  // namespace zandrell::testing
