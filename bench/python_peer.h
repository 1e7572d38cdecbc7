// A peer that is a Python library (Pillow, scipy, numpy, img2pdf, the csv
// module): one Python process, started once, loads its input and then runs
// one operation per request, timed inside Python with time.perf_counter, so
// neither the process start nor the pipe counts. Its runs are sides for
// run_rounds, taking turns with ours like any other peer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "paired_timing.h"
#include "tests/support/image_compare.h"

extern char** environ;

namespace kv::bench {

class PythonPeer {
public:
    // `setup` runs once with `args` (strings) in scope; it fills `ops`, a
    // dict from operation names to functions of no argument. An operation it
    // cannot offer (a module missing) it leaves out.
    PythonPeer(const std::string& setup, const std::vector<std::string>& args) {
        static const char* driver = R"(import sys, time
args = sys.argv[2:]
ops = {}
exec(compile(sys.argv[1], 'setup', 'exec'))
print('ready ' + ' '.join(ops), flush=True)
for line in sys.stdin:
    f = ops.get(line.strip())
    if f is None:
        print('unknown', flush=True)
        continue
    t = time.perf_counter()
    f()
    t = time.perf_counter() - t
    print('%.9f' % t, flush=True)
)";
        std::vector<std::string> argv{kv::test::python(), "-c", driver, setup};
        argv.insert(argv.end(), args.begin(), args.end());
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> cargs;
        for (std::string& a : argv) {
            cargs.push_back(a.data());
        }
        cargs.push_back(nullptr);
        if (::posix_spawnp(&pid_, cargs[0], &fa, nullptr, cargs.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        ::signal(SIGPIPE, SIG_IGN);
        std::string ready;
        if (pid_ > 0 && read_line(ready) && ready.rfind("ready", 0) == 0) {
            std::istringstream names(ready.substr(5));
            for (std::string n; names >> n;) {
                ops_.insert(n);
            }
        }
    }
    ~PythonPeer() {
        if (to_ >= 0) {
            ::close(to_); // Python leaves its loop at the end of its input
        }
        if (from_ >= 0) {
            ::close(from_);
        }
        if (pid_ > 0) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                ::usleep(10000);
            }
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool has(const std::string& op) const { return ops_.count(op) != 0; }

    // One run of `op` as Python timed it; -1 when it failed.
    double run(const std::string& op) {
        const std::string line = op + "\n";
        if (!has(op) || ::write(to_, line.data(), line.size()) != ssize_t(line.size())) {
            return -1;
        }
        std::string answer;
        if (!read_line(answer)) {
            return -1;
        }
        char* end = nullptr;
        const double s = std::strtod(answer.c_str(), &end);
        return end != answer.c_str() && *end == '\0' ? s : -1;
    }

    // A side for run_rounds.
    TimedRun side(const std::string& op) {
        return [this, op] { return run(op); };
    }

private:
    // One line from Python, without its newline; false at its end, on an
    // error or after two minutes without one.
    bool read_line(std::string& line) {
        line.clear();
        for (;;) {
            const size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 120000) <= 0) {
                return false;
            }
            char buf[4096];
            const ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            pending_.append(buf, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string pending_;
    std::set<std::string> ops_;
};

} // namespace kv::bench
