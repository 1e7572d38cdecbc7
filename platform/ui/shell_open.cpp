/*
 * Starts xdg-open on one path and collects its exit status, in the calling thread when asked to
 * wait and otherwise in a detached one.
 */
#include "platform/ui/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "base/spawn_signals.h"

extern char** environ;

namespace kv::ui {

bool OpenWithDesktop(const std::string& path, bool wait) {
    if (path.empty())
        return false;
    std::string arg = path[0] == '-' ? "./" + path : path;
    std::string prog = "xdg-open";
    // argv points into prog and arg, so both strings must live until the spawn call has returned.
    std::vector<char*> argv = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const kv::SpawnSignalDefaults signals;
    if (posix_spawnp(&pid, "xdg-open", nullptr, signals.get(), argv.data(), environ) != 0)
        return false;
    auto reap = [](pid_t p) {
        int status = 0;
        while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    };
    if (!wait) {
        // An ended child stays a zombie until someone waits for it, hence the thread.
        std::thread([pid, reap] { reap(pid); }).detach();
        return true;
    }
    int status = reap(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace kv::ui
