// A driverless network scanner of the tests' own (escl_scanner.py) for
// SANE's escl backend: a feeder of colour pages, served on 127.0.0.1 of a
// network namespace of the test's own (see private_loopback), which can die
// or go silent when a page is asked for.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/background_process.h"

namespace kv::test {

class EsclScanner {
public:
    enum class Fault {
        None,
        Dies,   // ends when asked for the page after `after`, unanswered
        Silent, // never answers that request, nor any after it
        // Its feeder is empty after `after` pages, and it goes silent at
        // the next request for a page: the backend's cancel, once the batch
        // has ended.
        EmptyThenSilent,
    };

    // Its log goes to `log`.
    EsclScanner(std::string log, int port, int sheets, Fault fault = Fault::None, int after = 0);
    int port() const { return port_; }

    // Starts it and waits until it listens: "" or what went wrong.
    std::string Start();
    // True once its log has a line `line`; false when it did not within the
    // timeout, or `alive` (asked now and then) says the client is gone.
    bool WaitFor(const std::string& line, std::chrono::milliseconds timeout,
                 const std::function<bool()>& alive = nullptr);
    // The requests it saw, and what it did.
    std::string Log() const;
    void Stop();

private:
    std::string log_;
    int port_, sheets_;
    Fault fault_;
    int after_;
    std::unique_ptr<BackgroundProcess> server_;
};

// `dir` (made) as a SANE configuration folder with the escl backend alone
// and the scanner at 127.0.0.1:port, whose SANE name is returned.
std::string write_escl_sane_config(const std::string& dir, int port);

} // namespace kv::test
