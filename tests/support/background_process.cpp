/*
 * Spawns a program with a merged environment and optional output files, then follows it through
 * pid_: positive until the child is reaped, 0 afterwards, -1 if it never started. Whichever of
 * wait and kill reaps the child stores status_, and later waits answer from that.
 */
#include "tests/support/background_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/spawn_signals.h"

extern char** environ;

namespace kv::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::pair<std::string, std::string>>& env,
                                     const std::string& err_path, const std::string& out_path) {
    if (argv.empty())
        return;
    std::vector<std::string> lines;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // An inherited variable that env also names is left out, so the child sees the name once,
        // with the new value.
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& kv : env)
            replaced = replaced || kv.first == name;
        if (!replaced)
            lines.push_back(entry);
    }
    for (const auto& kv : env)
        lines.push_back(kv.first + "=" + kv.second);
    // Pointers are taken only once the list of strings is complete, because a growing vector would
    // move them.
    std::vector<char*> envp;
    for (auto& l : lines)
        envp.push_back(l.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!err_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!out_path.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // Not the SIGPIPE that run_tool ignores in this process: the program
    // starts as it would from a shell.
    const kv::SpawnSignalDefaults signals;
    // posix_spawnp returns an error number on failure; pid_ then stays -1.
    if (posix_spawnp(&pid, argp[0], &actions, signals.get(), argp.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() {
    kill();
}

bool BackgroundProcess::running() {
    // wait must run first: it sets pid_ to 0 if it reaps the child. Its -1 alone would also fit a
    // program that never started.
    return wait(std::chrono::milliseconds(0)) == -1 && pid_ > 0;
}

int BackgroundProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // An exit code of 3 gives 3; death by SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Once reaped, the number may be given to another process, so it must not be signalled
            // again.
            pid_ = 0;
            return status_;
        }
        // Tested after waitpid, so a zero timeout still polls once.
        if (r < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void BackgroundProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this blocking wait ends.
    waitpid(pid_, &status, 0);
    status_ = 128 + SIGKILL;
    pid_ = 0;
}

} // namespace kv::test
