#include "platform/sti/dispatch.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/registry/registry.h"
#include "platform/sti/sti.h"

extern char** environ;

namespace kv::sti {

namespace reg = kv::registry;

std::optional<std::string> ChooseApplication(const DispatchRequest& request, std::string& error) {
    std::string name = request.application;
    if (name.empty() && !request.device.empty()) {
        reg::Key key;
        if (reg::open_key(reg::Hive::current_user, std::string(kDevicesKey) + "\\" + request.device,
                          key) == reg::kSuccess) {
            name = key.query_string("LaunchApplication").value_or("");
        }
    }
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

int LaunchAndWait(const std::vector<std::string>& argv, std::string& error) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("waiting for the program failed: ") + std::strerror(errno);
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    error = argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace kv::sti
