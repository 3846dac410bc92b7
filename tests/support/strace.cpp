#include "support/strace.h"

#include "support/search_path.h"

namespace zandrell::testing {

std::string find_strace() { return find_on_path("strace"); }

}  // namespace zandrell::testing
