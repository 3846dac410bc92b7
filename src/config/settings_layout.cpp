#include "config/settings_layout.h"

#include "config/settings.h"

namespace zandrell {

std::string configuration_line_name(int line) {
  switch (line) {
    case config_line::first_line: return "first line";
    case config_line::netmail_dir: return "netmail directory";
    case config_line::queue_dir: return "queue directory";
    case config_line::attach_source_dir: return "attach source directory";
    case config_line::attach_target_dir: return "attach target directory";
    case config_line::include_non_local: return "non-local switch";
    case config_line::default_zone: return "default zone";
    default: break;
  }
  if (line < config_line::first_address || line > configuration_line_count) return "line " + std::to_string(line);
  int offset = line - config_line::first_address;
  static constexpr const char* parts[] = {"zone", "net", "node"};
  return "address " + std::to_string(offset / 3) + " " + parts[offset % 3];
}

}  // namespace zandrell
