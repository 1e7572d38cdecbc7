// Who the server works for. In the elevated surrogate that is the user whom
// pkexec names (PKEXEC_UID); in-process it is the process's own user.
#pragma once

#include <sys/types.h>

#include <optional>

namespace brantholm {

// nullopt when PKEXEC_UID is set but is no user number.
std::optional<uid_t> CallerUid();

} // namespace brantholm
