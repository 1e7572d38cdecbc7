#include "tests/support/saned_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/files.h"

namespace kv::test {

using namespace std::chrono_literals;

SanedServer::SanedServer(std::string dir, int port, const std::vector<std::string>& test_conf)
    : dir_(std::move(dir)), port_(port) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ + "/dll.conf") << "test\n";
    std::ofstream(dir_ + "/saned.conf") << "127.0.0.1\n";
    std::ofstream conf(dir_ + "/test.conf");
    conf << "number_of_devices 1\ngeometry_max 400.0\n";
    for (const std::string& line : test_conf)
        conf << line << "\n";
}

std::string SanedServer::Start() {
    server_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/usr/sbin/saned", "-l", "-b", "127.0.0.1", "-p",
                                 std::to_string(port_)},
        std::vector<std::pair<std::string, std::string>>{{"SANE_CONFIG_DIR", dir_}},
        dir_ + "/saned.err");
    if (!server_->started())
        return "saned did not start";
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        if (!server_->running())
            return "saned ended: " + read_text(dir_ + "/saned.err");
        if (loopback_port_listening(port_))
            return "";
    }
    return "saned never listened: " + read_text(dir_ + "/saned.err");
}

pid_t SanedServer::pid() const {
    return server_ ? server_->pid() : 0;
}

bool loopback_port_listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace kv::test
