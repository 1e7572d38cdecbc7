// What the benchmarks share to time their peer tools: a private scratch
// folder and a timed run of a program (argument vector, PATH lookup, no
// shell), both from the shared test support.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace kv::bench {

// A new private folder that lives (and is removed) with the program.
inline std::string temp_dir(const std::string& prefix) {
    static std::vector<std::unique_ptr<kv::test::TempDir>> folders;
    folders.push_back(std::make_unique<kv::test::TempDir>(prefix));
    return folders.back()->path();
}

// A new private folder on a tmpfs (/dev/shm) where there is one, else in the
// temporary folder: writers timed there measure the program, not the disk.
inline std::string tmpfs_dir(const std::string& prefix) {
    struct stat st {};
    if (::stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) {
        return temp_dir(prefix);
    }
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    std::string dir = temp_dir(prefix);
    if (old) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    return dir;
}

// Seconds of the fastest of `repeats` runs of argv; -1 when the program is
// missing, or when a run fails and `require_success` is set (some programs,
// the push-scan program among them, end with a non-zero code by design).
inline double run_seconds(const std::vector<std::string>& argv, int repeats = 1,
                          bool require_success = true) {
    double best = -1;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        kv::test::ToolResult r = kv::test::run_tool(argv);
        if (!r.started || r.signal != 0 || r.timed_out || (require_success && r.exit_code != 0)) {
            return -1;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best < 0 || s < best ? s : best;
    }
    return best;
}

} // namespace kv::bench
