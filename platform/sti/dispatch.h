// The scan-button dispatcher behind kv-sti-event: picks the registered
// program for a device event and starts it the way the Still Image service
// does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::sti {

struct DispatchRequest {
    std::string device;
    std::string event;       // "{GUID}"
    std::string application; // registration name; empty: choose (see ChooseApplication)
};

// The registration to start: the named one; else the device's
// "LaunchApplication" setting; else the only registration there is.
// Sets `error` and gives nothing when no single program can be chosen, or
// when the key store cannot be read (the error then names the store).
std::optional<std::string> ChooseApplication(const DispatchRequest& request, std::string& error);

// The argument vector the program is started with.
std::vector<std::string> LaunchArguments(const std::string& command, const DispatchRequest& r);

// Runs the program (argument vector, no shell) in place of this process, so
// that its exit is the dispatcher's and no second process waits for it.
// Returns only when it could not be started, with `error` set.
void LaunchInPlace(const std::vector<std::string>& argv, std::string& error);

} // namespace kv::sti
