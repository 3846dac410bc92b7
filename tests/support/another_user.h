#pragma once
// Running the real programs as an unprivileged user, for the tests whose
// cases need permissions to bind: as root (as CI runs) every permission
// is granted, so those cases drop to `nobody` through setpriv.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace zandrell::testing {

inline constexpr uid_t nobody = 65534;

// Why the cases cannot be shown here; "" when they can: the test's own
// user is not root (permissions bind already), or it is and setpriv is
// there to drop privileges. Never under Wine, whose prefix belongs to the
// user running the tests.
std::string why_not_as_another_user();

// `program` with `arguments` in `directory` as `nobody` when the tests run
// as root, else as the test's own user.
ProgramRun run_as_nobody(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments);

}  // namespace zandrell::testing
