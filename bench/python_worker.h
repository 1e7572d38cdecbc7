// A Python process that stays up for a whole benchmark: it prepares its
// input once, then runs one timed step per request line and answers "ok",
// so that a step in Python can be paired with ours in one loop (the pipe's
// round trip costs microseconds against steps of milliseconds).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace kv::bench {

class PythonWorker {
public:
    // Runs `script` with `args`; the script reads request lines from stdin
    // and prints one answer line each, flushed.
    PythonWorker(const std::string& script, const std::vector<std::string>& args) {
        int to[2], from[2];
        if (::pipe(to) != 0) {
            return;
        }
        if (::pipe(from) != 0) {
            ::close(to[0]);
            ::close(to[1]);
            return;
        }
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) {
            cargv.push_back(a.data());
        }
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from[1], 1);
        posix_spawn_file_actions_addclose(&actions, to[1]);
        posix_spawn_file_actions_addclose(&actions, from[0]);
        if (posix_spawnp(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(to[0]);
        ::close(from[1]);
        in_ = ::fdopen(to[1], "w");
        out_ = ::fdopen(from[0], "r");
        // The script says "ready" once its input is prepared.
        ready_ = pid_ > 0 && in_ && out_ && answer() == "ready";
    }
    ~PythonWorker() {
        if (in_) {
            std::fclose(in_);
        }
        if (out_) {
            std::fclose(out_);
        }
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    PythonWorker(const PythonWorker&) = delete;
    PythonWorker& operator=(const PythonWorker&) = delete;

    bool ready() const { return ready_; }
    // Sends one request and waits for its answer; true when it is "ok".
    bool call(const std::string& request) {
        if (!ready_ || std::fprintf(in_, "%s\n", request.c_str()) < 0 || std::fflush(in_) != 0) {
            return false;
        }
        return answer() == "ok";
    }

private:
    std::string answer() {
        char line[256];
        if (!std::fgets(line, sizeof line, out_)) {
            return "";
        }
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
            s.pop_back();
        }
        return s;
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    bool ready_ = false;
};

} // namespace kv::bench
