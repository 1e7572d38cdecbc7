#include "base/spawn_signals.h"

#include <signal.h>

namespace kv {

SpawnSignalDefaults::SpawnSignalDefaults() {
    if (posix_spawnattr_init(&attr_) != 0)
        return;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ok_ = posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
          posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF) == 0;
    if (!ok_)
        posix_spawnattr_destroy(&attr_);
}

SpawnSignalDefaults::~SpawnSignalDefaults() {
    if (ok_)
        posix_spawnattr_destroy(&attr_);
}

} // namespace kv
