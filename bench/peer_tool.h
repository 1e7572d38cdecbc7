// What the benchmarks share to time their peer tools: a private scratch
// folder and a timed run of a program (argument vector, PATH lookup, no shell).
#pragma once

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kv::bench {

// A new folder "<TMPDIR or /tmp>/<prefix>-XXXXXX"; "" when it cannot be made.
inline std::string temp_dir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Seconds of the fastest of `repeats` runs of argv; -1 when the program is
// missing, or when a run fails and `require_success` is set (some programs,
// the push-scan program among them, end with a non-zero code by design).
inline double run_seconds(std::vector<std::string> argv, int repeats = 1,
                          bool require_success = true) {
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    double best = -1;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            return -1;
        }
        int st = 0;
        waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || (require_success && WEXITSTATUS(st) != 0)) {
            return -1;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best < 0 || s < best ? s : best;
    }
    return best;
}

} // namespace kv::bench
