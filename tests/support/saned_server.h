// saned serving SANE's test scanner on the loopback of a network namespace
// of the test's own (see private_loopback), on a port of the test's choice:
// 6566, where the net backend looks, or another one behind a relay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/background_process.h"

namespace kv::test {

class SanedServer {
public:
    // The configuration folder `dir` (made): the test backend alone, the
    // loopback allowed, and test.conf of one device with geometry up to
    // 400 mm and the given lines.
    SanedServer(std::string dir, int port, const std::vector<std::string>& test_conf);
    const std::string& dir() const { return dir_; }
    int port() const { return port_; }

    // Starts saned and waits until it listens: "" or what went wrong (its
    // standard error, in dir()/saned.err, included).
    std::string Start();
    // The process listening.
    pid_t pid() const;

private:
    std::string dir_;
    int port_;
    std::unique_ptr<BackgroundProcess> server_;
};

// True when something accepts connections on 127.0.0.1:port.
bool loopback_port_listening(int port);

} // namespace kv::test
