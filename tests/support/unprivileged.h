#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace kv::test {

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// Who run_unprivileged's child runs as: `nobody` when this process is root,
// else this process's own user. Fixtures the child must reach are given to it.
UnprivilegedUser unprivileged_user();

// Runs `body` in a forked child that, when this process is root, has first
// dropped to unprivileged_user() for good, so that file permissions apply to
// it as they do to users. The child's answer comes back: empty when all went
// well, else what went wrong (also when the child crashed or could not drop
// its rights). `body` must not use the test framework's assertions.
std::string run_unprivileged(const std::function<std::string()>& body);

} // namespace kv::test
