/*
 * Hands a list of paths to a single xdg-open and, when asked to wait, polls it until it ends or
 * the time is up. A child that is still running then, or is not waited for at all, goes to a
 * detached thread that collects it.
 */
#include "platform/ui/shell_open_files.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "base/spawn_signals.h"

extern char** environ;

namespace kv::ui {

namespace {

void reap_in_background(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

bool OpenFilesWithDesktop(const std::vector<std::string>& paths, bool wait, int wait_ms) {
    if (paths.empty()) {
        return false;
    }
    std::vector<std::string> args{"xdg-open"};
    for (const std::string& p : paths) {
        if (p.empty()) {
            // One empty path refuses the whole list before anything is started.
            return false;
        }
        args.push_back(p[0] == '-' ? "./" + p : p);
    }
    std::vector<char*> argv;
    // Pointers are taken only once args is complete, because a later push_back could move the
    // strings and leave argv dangling.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const kv::SpawnSignalDefaults signals;
    if (posix_spawnp(&pid, "xdg-open", nullptr, signals.get(), argv.data(), environ) != 0) {
        return false;
    }
    if (!wait) {
        reap_in_background(pid);
        return true;
    }
    // The opener hands the files to an application and returns; give it a
    // moment so that it sees them before this program ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs; the loop then sleeps 10 ms and
        // asks again.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap_in_background(pid);
    return true;
}

} // namespace kv::ui
