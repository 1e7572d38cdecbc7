// The surrogate's side of the elevation moniker: it serves one object of a
// class registered for a DLL surrogate to the process at the other end of a
// socket, through the stub of the interface's proxy/stub class.
#pragma once

#include "platform/com/class_store.h"
#include "platform/com/com.h"

namespace kv::com {

struct SurrogateOptions {
    // Acting for another user (under pkexec): only classes with elevation
    // enabled, only modules root owns.
    bool for_another_user = false;
};

// Answers requests on fd until the other end closes it; 0 then, 2 for a
// malformed request (the connection is dropped).
int serve_surrogate(int fd, const SurrogateOptions& options);

} // namespace kv::com
