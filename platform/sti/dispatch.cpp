/*
 * Picks the program for a device event, builds its arguments and replaces the current process with
 * it. ChooseApplication probes the key store before it looks anything up, because the lookups in
 * sti.cpp give the same empty result for an unreadable store as for a missing entry. Its command
 * goes through LaunchArguments to LaunchInPlace, which comes back only on failure.
 */
#include "platform/sti/dispatch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/sti/sti.h"

namespace kv::sti {

namespace reg = kv::registry;

namespace {

// Empty when the user's key store can be read; else what the user is told:
// a store that cannot be read says nothing about what is registered.
std::string UnreadableStore() {
    reg::Key key;
    const int32_t rc = reg::open_key(reg::Hive::current_user, kRegisteredApplicationsKey, key);
    // A missing key counts as readable: nothing has been registered yet, which the caller reports
    // in its own words.
    if (rc == reg::kSuccess || rc == reg::kFileNotFound) {
        return {};
    }
    std::string why = reg::hive_problem(reg::Hive::current_user);
    return "the key store " + reg::hive_file_path(reg::Hive::current_user) + " cannot be read" +
           (why.empty() ? std::string() : ": " + why);
}

} // namespace

std::optional<std::string> ChooseApplication(const DispatchRequest& request, std::string& error) {
    if (error = UnreadableStore(); !error.empty()) {
        return std::nullopt;
    }
    std::string name = request.application;
    if (name.empty() && !request.device.empty()) {
        reg::Key key;
        if (reg::open_key(reg::Hive::current_user, std::string(kDevicesKey) + "\\" + request.device,
                          key) == reg::kSuccess) {
            // A missing setting leaves the name empty, so the choice falls through to the only
            // registration.
            name = key.query_string("LaunchApplication").value_or("");
        }
    }
    // A name is binding: if it is not registered, the result is an error, even when exactly one
    // other program is.
    if (!name.empty()) {
        if (auto command = LookupLaunchApplication(name)) {
            return command;
        }
        error = "no application is registered as \"" + name + "\"";
        return std::nullopt;
    }
    std::vector<Registration> all = ListLaunchApplications();
    if (all.size() == 1) {
        return all.front().command;
    }
    if (all.empty()) {
        error = "no application is registered for scan-button events";
    } else {
        error = "several applications are registered; choose one with --app:";
        for (const Registration& r : all) {
            error += " \"" + r.name + "\"";
        }
    }
    return std::nullopt;
}

std::vector<std::string> LaunchArguments(const std::string& command, const DispatchRequest& r) {
    return {command, "/StiDevice:" + r.device, "/StiEvent:" + r.event};
}

void LaunchInPlace(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty()) {
        error = "no program to start";
        return;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // These pointers borrow the strings in argv, which must stay unchanged until execv.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execv finds the end of the vector by this null pointer.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    error = "cannot start " + argv[0] + ": " + std::strerror(errno);
}

} // namespace kv::sti
