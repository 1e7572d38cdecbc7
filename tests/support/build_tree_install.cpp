/*
 * Runs cmake's install step while holding an exclusive flock on a file inside the build tree, so
 * callers for the same tree queue up, across processes too.
 */
#include "tests/support/build_tree_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv::test {

ToolResult install_build_tree(const std::string& build_tree, const std::string& prefix,
                              const ToolOptions& options, const std::vector<std::string>& more) {
    const std::string lock_path = build_tree + "/.kv-test-install.lock";
    // Close-on-exec keeps the descriptor out of cmake: an inherited copy would share the lock and
    // could hold it after the close below.
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) {
            ::close(lock);
        }
        ToolResult failed;
        failed.exit_code = -1;
        failed.err = "cannot take the install lock " + lock_path;
        return failed;
    }
    std::vector<std::string> argv = {"cmake", "--install", build_tree, "--prefix", prefix};
    argv.insert(argv.end(), more.begin(), more.end());
    ToolResult result = run_tool(argv, options);
    ::close(lock); // and with it the lock
    return result;
}

} // namespace kv::test
