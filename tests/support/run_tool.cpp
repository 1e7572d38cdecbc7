#include "tests/support/run_tool.h"

#include "base/spawn_signals.h"
#include "tests/support/files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kv::test {

namespace {

// What every tool gets unless the caller says otherwise. One thread each: a
// tool that starts a thread per processor beside a test run that already
// keeps every processor busy spends its time waiting for its own threads
// (OpenMP in ImageMagick and tesseract, vips' pool). And freed heap kept up
// to 32 MiB instead of given back at once: qpdf --check takes and frees
// zlib's state for every stream, and with glibc's default every one of
// them faults its pages in afresh (a document of 7,800 images: 50,000 brk
// calls, ten times the work). A trim threshold of one's own also fixes the
// mmap threshold at its 128 KiB start, so that every larger block would be
// mapped and unmapped afresh (ImageMagick's pixel caches: nine times the
// time of 200 small pictures): blocks up to 32 MiB come from the heap too.
const std::pair<const char*, const char*> kToolDefaults[] = {
    {"OMP_THREAD_LIMIT", "1"},
    {"MAGICK_THREAD_LIMIT", "1"},
    {"VIPS_CONCURRENCY", "1"},
    {"GLIBC_TUNABLES", "glibc.malloc.trim_threshold=33554432:glibc.malloc.mmap_threshold=33554432"},
};

std::vector<std::string> child_environment(const ToolOptions& o) {
    std::vector<std::string> env;
    auto set_here = [&](const std::string& name) {
        for (const auto& kv : o.env)
            if (kv.first == name)
                return true;
        return false;
    };
    for (char** e = environ; !o.replace_env && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = set_here(name);
        for (const auto& u : o.unset_env)
            drop = drop || u == name;
        for (const auto& d : kToolDefaults)
            drop = drop || (o.tool_defaults && name == d.first);
        if (!drop)
            env.push_back(entry);
    }
    for (const auto& d : kToolDefaults) {
        bool unset = false;
        for (const auto& u : o.unset_env)
            unset = unset || u == d.first;
        if (o.tool_defaults && !o.replace_env && !unset && !set_here(d.first))
            env.push_back(std::string(d.first) + "=" + d.second);
    }
    for (const auto& kv : o.env)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void close_end(int i) {
        if (fd[i] >= 0)
            ::close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
};

} // namespace

ToolResult run_tool(const std::vector<std::string>& argv, const ToolOptions& options) {
    ToolResult result;
    if (argv.empty())
        return result;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return result;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err.fd[1], 2);
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // This process ignores SIGPIPE (below); the tool starts as it would
    // from a shell.
    const kv::SpawnSignalDefaults signals;
    int rc = ::posix_spawnp(&pid, args[0], &fa, signals.get(), args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);
    if (rc != 0)
        return result;
    result.started = true;

    size_t written = 0;
    if (options.stdin_data.empty())
        in.close_end(1);
    else
        ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    char buf[65536];
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        int io[3];
        if (out.fd[0] >= 0) {
            fds[n] = {out.fd[0], POLLIN, 0};
            io[n++] = 1;
        }
        if (err.fd[0] >= 0) {
            fds[n] = {err.fd[0], POLLIN, 0};
            io[n++] = 2;
        }
        if (in.fd[1] >= 0) {
            fds[n] = {in.fd[1], POLLOUT, 0};
            io[n++] = 0;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        int r = ::poll(fds, n, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (io[i] == 0) {
                ssize_t w = ::write(in.fd[1], options.stdin_data.data() + written,
                                    options.stdin_data.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    written = options.stdin_data.size();
                if (written >= options.stdin_data.size())
                    in.close_end(1);
                continue;
            }
            Pipe& p = io[i] == 1 ? out : err;
            std::string& dst = io[i] == 1 ? result.out : result.err;
            ssize_t got = ::read(p.fd[0], buf, sizeof buf);
            if (got > 0)
                dst.append(buf, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                p.close_end(0);
        }
    }
    in.close_end(1);
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    while ((waited = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited == pid)
        result.peak_rss_kb = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

bool have_tool(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = p.find(':', start);
        std::string dir =
            p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        struct stat st;
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(full.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

int run_with_files(const std::vector<std::string>& argv, const std::string& in_path,
                   const std::string& out_path, const std::string& err_path) {
    ToolOptions options;
    if (!in_path.empty()) {
        options.stdin_data = read_text(in_path);
    }
    ToolResult r = run_tool(argv, options);
    if (!out_path.empty()) {
        write_text(out_path, r.out);
    }
    if (!err_path.empty()) {
        write_text(err_path, r.err);
    }
    return r.started && !r.timed_out && r.signal == 0 ? r.exit_code : -1;
}

} // namespace kv::test
