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
    // 400 mm and the given lines. `options` go to saned beside those that
    // make it listen (its debug level, say).
    SanedServer(std::string dir, int port, const std::vector<std::string>& test_conf,
                std::vector<std::string> options = {});
    const std::string& dir() const { return dir_; }
    int port() const { return port_; }

    // Starts saned, or again when it has ended (a test may take it down),
    // and waits until it listens: "" or what went wrong (its standard error
    // included). Each start writes its standard error to a file of its own,
    // log().
    std::string Start();
    // The standard error of the last start; starts() of them so far.
    std::string log() const;
    int starts() const { return starts_; }
    // The process listening.
    pid_t pid() const;
    // saned's live process for a client's connection, the one that has sent
    // the most (saned forks one for each connection); 0 while there is none.
    pid_t Connection() const;
    // What a connection process has sent its client: its reader thread
    // writes every byte of the frame to a pipe that the process reads back,
    // so what it wrote beyond what it read went out. -1 when unknown.
    static long long Sent(pid_t connection);
    // Kills `connection` and the listening process.
    void Kill(pid_t connection);

private:
    std::string dir_;
    int port_;
    std::vector<std::string> options_;
    std::unique_ptr<BackgroundProcess> server_;
    int starts_ = 0;
};

// True when something accepts connections on 127.0.0.1:port.
bool loopback_port_listening(int port);

} // namespace kv::test
