#include "tests/support/fifo_hold.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

namespace kv::test {

namespace {

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

FifoHold::FifoHold(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path_ + ": " + std::strerror(errno));
}

FifoHold::~FifoHold() {
    ::unlink(path_.c_str());
}

bool FifoHold::WaitHeld(std::chrono::milliseconds timeout, const std::function<bool()>& alive) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Opened without waiting: the process's opening for writing then meets a
    // reader, and poll waits for its word with a deadline.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string said;
    bool held = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, std::min(MillisecondsLeft(deadline), 200));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || MillisecondsLeft(deadline) == 0)
            break;
        if (r == 0) {
            if (alive && !alive())
                break;
            continue;
        }
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            said.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EAGAIN)
            continue;
        // The process closed its end: its word is complete.
        held = said == "held\n";
        break;
    }
    ::close(fd);
    return held;
}

bool FifoHold::Release(std::chrono::milliseconds timeout) {
    // The process opens the FIFO for reading once it has said its word; an
    // opening for writing waits for that in a thread of its own.
    std::packaged_task<bool()> open_and_close([this] {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    });
    std::future<bool> done = open_and_close.get_future();
    std::thread opener(std::move(open_and_close));
    bool released = done.wait_for(timeout) == std::future_status::ready && done.get();
    if (!released) {
        // Nobody reads: a reader of our own lets the opening return.
        const int unblock = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        opener.join();
        if (unblock >= 0)
            ::close(unblock);
        return false;
    }
    opener.join();
    return true;
}

} // namespace kv::test
