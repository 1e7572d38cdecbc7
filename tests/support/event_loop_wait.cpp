#include "tests/support/event_loop_wait.h"

#include <signal.h>
#include <sys/syscall.h>

#include <fstream>
#include <string>
#include <thread>

namespace kv::test {

bool Ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return true;
    const size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end + 2, 1, "Z") == 0;
}

bool WaitsForEvents(pid_t pid) {
    // The main thread's current system call and its arguments, in hex;
    // "running" while it runs, which is all a poll that does not block shows.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, count;
    if (!(in >> number >> fds >> count) || number == "running")
        return false;
    long call = 0;
    unsigned long nfds = 0;
    try {
        call = std::stol(number);
        nfds = std::stoul(count, nullptr, 16);
    } catch (const std::exception&) {
        return false;
    }
#ifdef SYS_poll
    const bool poll = call == SYS_poll || call == SYS_ppoll;
#else
    const bool poll = call == SYS_ppoll;
#endif
    return poll && nfds >= 2;
}

bool WaitUntilWaitingForEvents(pid_t pid, std::chrono::milliseconds timeout) {
    // Seen waiting twice, 50 ms apart: an event the display server has still
    // to write to the program (it was held back between two clients' writes)
    // wakes it in between.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (int seen = 0; seen < 2;) {
        if (WaitsForEvents(pid)) {
            if (++seen < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        seen = 0;
        if (std::chrono::steady_clock::now() >= end || Ended(pid))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool WaitUntilSignalTaken(pid_t pid, int signal, std::chrono::milliseconds timeout) {
    // ShdPnd: the signals pending for the whole process, one bit a signal
    // from bit 0 for signal 1, in hex.
    const auto pending = [&] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("ShdPnd:", 0) != 0)
                continue;
            try {
                return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
            } catch (const std::exception&) {
                return false;
            }
        }
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pending()) {
        if (std::chrono::steady_clock::now() >= end || Ended(pid))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !Ended(pid);
}

} // namespace kv::test
