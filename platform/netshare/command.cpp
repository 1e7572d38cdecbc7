/*
 * Starts one system program, feeds it the input and collects both of its output streams.
 * run_command resolves the first argument through system_program, connects three pipes to the
 * child and moves the data in a single poll loop, so that a tool that prints much while still
 * reading cannot deadlock with the caller. The loop ends when all three pipes are closed or the
 * time limit passes; then the child is reaped. In the result, started stays false when nothing
 * ran, and exit_code stays -1 after a timeout or a death by signal.
 */
#include "platform/netshare/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kv::netshare {

std::string system_program(const std::string& name) {
    // A slash would lead out of the four folders, as in "../../tmp/x", so such a name counts as
    // missing, like the empty one.
    if (name.empty() || name.find('/') != std::string::npos)
        return "";
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        std::string p = std::string(dir) + "/" + name;
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input,
                          std::chrono::milliseconds timeout) {
    CommandResult result;
    if (argv.empty())
        return result;
    const std::string program = system_program(argv[0]);
    if (program.empty()) {
        result.err = argv[0] + ": not installed";
        return result;
    }
    int in[2], out[2], err[2];
    // Close-on-exec keeps these ends out of children that other threads start meanwhile; a stray
    // copy of a write end would hold back the end of file.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return result;
    }
    // posix_spawn takes mutable char pointers, hence the copy. The pointers are taken once args
    // has its final content, and args must outlive the spawn.
    std::vector<std::string> args = argv;
    args[0] = program;
    std::vector<char*> cargv;
    for (std::string& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::string env_path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    std::string env_lc = "LC_ALL=C";
    std::string env_lang = "LANG=C";
    std::vector<char*> envp = {env_path.data(), env_lc.data(), env_lang.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Must follow the dup2 actions: they run in order, and the pipe ends they copy from are
    // usually numbered 3 or higher.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), envp.data());
    // The parent's copies of the child's ends are closed next; while it held out[1] or err[1],
    // read would never return 0.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        result.err = argv[0] + ": cannot start";
        return result;
    }
    // The write end becomes non-blocking because poll reports it writable when only part of the
    // input may fit.
    result.started = true;
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int in_fd = in[1];
    if (input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    int out_fd = out[0], err_fd = err[0];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timed_out = false;
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew each round, so a steady trickle of output cannot
        // stretch the limit.
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0)
            fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[n++] = {err_fd, POLLIN, 0};
        const int ready = ::poll(fds, n, int(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; i < n && ready > 0; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = ::write(in_fd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += size_t(w);
                // A lasting write error marks the input as used up, so the pipe is closed below
                // and the output is still collected.
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    written = input.size();
                if (written == input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[4096];
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[i].fd == out_fd ? result.out : result.err).append(buf, size_t(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0)
            ::close(fd);
    // Without the kill, the wait below would last as long as the child does.
    if (timed_out)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timed_out && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    return result;
}

} // namespace kv::netshare
