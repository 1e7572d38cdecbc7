// Attributes for posix_spawn that start a program with SIGPIPE at its
// default. A program of ours may ignore it (one that loads a scanner backend
// does, so that a write to a closed socket is an error the backend reports
// rather than the program's end), and an ignored signal stays ignored across
// exec, where the started program expects the default.
#pragma once

#include <spawn.h>

namespace kv {

class SpawnSignalDefaults {
public:
    // With `own_group`, the program also starts in a process group of its
    // own with no signal blocked: a helper that only its parent may end,
    // out of reach of the signals a terminal sends to the whole group.
    explicit SpawnSignalDefaults(bool own_group = false);
    ~SpawnSignalDefaults();
    SpawnSignalDefaults(const SpawnSignalDefaults&) = delete;
    SpawnSignalDefaults& operator=(const SpawnSignalDefaults&) = delete;

    // For posix_spawn's attribute argument; null when the attributes could
    // not be made (out of memory), so that the program still starts, with
    // this process's handling of the signal.
    const posix_spawnattr_t* get() const { return ok_ ? &attr_ : nullptr; }

private:
    posix_spawnattr_t attr_;
    bool ok_ = false;
};

} // namespace kv
