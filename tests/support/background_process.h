#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kv::test {

// A program started with an argument vector (never a shell) that runs while
// the test goes on: a window the test drives, a server it talks to. Its
// stderr goes to err_path and its stdout to out_path (when not empty). A
// process still running when the object goes is killed.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      const std::string& err_path = "", const std::string& out_path = "");
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True while the process has not ended.
    bool running();
    // The exit status; 128 + signal for a killed process; -1 when it is still
    // running at the timeout (it is then left running) or never started.
    int wait(std::chrono::milliseconds timeout);
    // SIGKILL and reap.
    void kill();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

} // namespace kv::test
