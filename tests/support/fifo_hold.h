// The test's side of a process held at a FIFO (the scripted TWAIN source's
// hold rule): the process writes "held" into it and then waits until the
// FIFO is opened for writing and closed. The test learns the moment the
// process reached that point from the FIFO itself, acts (sends a signal,
// changes a folder), and lets the process go on or not.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kv::test {

class FifoHold {
public:
    // Makes the FIFO; throws std::runtime_error when it cannot.
    explicit FifoHold(std::string path);
    ~FifoHold();
    FifoHold(const FifoHold&) = delete;
    FifoHold& operator=(const FifoHold&) = delete;

    const std::string& path() const { return path_; }
    // True once the process has said it is held; false when it did not
    // within the timeout, or `alive` (asked now and then) says it is gone.
    bool WaitHeld(std::chrono::milliseconds timeout, const std::function<bool()>& alive = nullptr);
    // Lets the held process go on; false when it was not waiting (it died)
    // within the timeout.
    bool Release(std::chrono::milliseconds timeout);

private:
    std::string path_;
};

} // namespace kv::test
