// Test helper: cabinets made by gcab, the independent cabinet writer.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kv::cabinet::test {

inline bool have_gcab() {
    return access("/usr/bin/gcab", X_OK) == 0 || access("/usr/local/bin/gcab", X_OK) == 0;
}

// gcab -c [-z] -n <cab> <files...>; true when it succeeded.
inline bool make_cabinet(const std::string& cab, const std::vector<std::string>& files,
                         bool compress) {
    std::vector<std::string> args = {"gcab", "-c"};
    if (compress)
        args.push_back("-z");
    args.push_back("-n");
    args.push_back(cab);
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "gcab", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace kv::cabinet::test
