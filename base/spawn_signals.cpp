/*
 * Builds the spawn attributes once in the constructor; ok_ records whether they are usable, and
 * both get and the destructor depend on it.
 */
#include "base/spawn_signals.h"

#include <signal.h>

namespace kv {

SpawnSignalDefaults::SpawnSignalDefaults(bool own_group) {
    if (posix_spawnattr_init(&attr_) != 0)
        return;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGDEF;
    ok_ = posix_spawnattr_setsigdefault(&attr_, &defaults) == 0;
    if (own_group) {
        sigset_t none;
        sigemptyset(&none);
        flags |= POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK;
        // Group 0 makes the child the leader of a new group numbered by its own pid.
        ok_ = ok_ && posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
              posix_spawnattr_setsigmask(&attr_, &none) == 0;
    }
    // The values set above take effect only through these flags.
    ok_ = ok_ && posix_spawnattr_setflags(&attr_, flags) == 0;
    if (!ok_)
        posix_spawnattr_destroy(&attr_);
}

SpawnSignalDefaults::~SpawnSignalDefaults() {
    if (ok_)
        posix_spawnattr_destroy(&attr_);
}

} // namespace kv
