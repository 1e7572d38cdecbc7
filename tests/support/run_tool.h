#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

struct ToolOptions {
    std::string stdin_data; // written to the child's stdin
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    std::vector<std::pair<std::string, std::string>> env; // added to (or replacing in) ours
    std::vector<std::string> unset_env;                   // removed from the child's
    std::string cwd;                                      // empty: ours
    // The child's environment is `env` alone, nothing of ours.
    bool replace_env = false;
    // The peer-tool defaults below (one thread, glibc keeping its heap);
    // false: our environment as it stands, for programs timed as users run
    // them.
    bool tool_defaults = true;
};

struct ToolResult {
    int exit_code = -1;     // exit status; -1 when the child did not exit normally
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool started = false;   // false when the program could not be started
    bool timed_out = false; // killed (SIGKILL) after the timeout
    // The peak resident size of the child, or of the largest of the children
    // it waited for, in KiB, as the wait reports it; -1 when it did not run.
    long peak_rss_kb = -1;
    std::string out;
    std::string err;

    bool ok() const { return started && !timed_out && exit_code == 0; }
};

// Runs argv[0] (looked up in PATH) with an argument vector, never a shell,
// capturing stdout and stderr; a child still running at the timeout is killed.
// Unless the environment is replaced whole or tool_defaults is off, the child
// runs with one thread (OMP_THREAD_LIMIT, MAGICK_THREAD_LIMIT,
// VIPS_CONCURRENCY) and glibc keeping its heap (GLIBC_TUNABLES); env and
// unset_env override those.
ToolResult run_tool(const std::vector<std::string>& argv, const ToolOptions& options = {});

// run_tool with files for the streams of filters (pnmtotiff < in > out): the
// child reads in_path (when not empty) and its stdout and stderr go to
// out_path and err_path (when not empty). The exit status, or -1 when the
// child did not start or exit normally.
int run_with_files(const std::vector<std::string>& argv, const std::string& in_path = "",
                   const std::string& out_path = "", const std::string& err_path = "");

// True when name is an executable in PATH (or an executable path).
bool have_tool(const std::string& name);

} // namespace kv::test
