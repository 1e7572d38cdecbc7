/*
 * Runs a saned process over a configuration folder of its own and watches it through /proc. The
 * constructor only writes the folder; Start launches the daemon and polls its port, and Connection
 * then picks among the daemon's child processes by the byte counts that Sent reads. Start may be
 * called again at any time: a server that still runs and listens is left alone.
 */
#include "tests/support/saned_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/sane_peer_env.h"

namespace kv::test {

using namespace std::chrono_literals;

SanedServer::SanedServer(std::string dir, int port, const std::vector<std::string>& test_conf,
                         std::vector<std::string> options)
    : dir_(std::move(dir)), port_(port), options_(std::move(options)) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ + "/dll.conf") << "test\n";
    std::ofstream(dir_ + "/saned.conf") << "127.0.0.1\n";
    std::ofstream conf(dir_ + "/test.conf");
    conf << "number_of_devices 1\ngeometry_max 400.0\n";
    for (const std::string& line : test_conf)
        conf << line << "\n";
}

std::string SanedServer::log() const {
    return dir_ + "/saned-" + std::to_string(starts_) + ".err";
}

std::string SanedServer::Start() {
    if (server_ && server_->running() && loopback_port_listening(port_))
        return "";
    // Counted before the launch, because log() builds its name from it: the first start writes
    // saned-1.err, and the next leaves that file as it was.
    ++starts_;
    std::vector<std::string> argv = {"/usr/sbin/saned", "-l", "-b",
                                     "127.0.0.1",       "-p", std::to_string(port_)};
    argv.insert(argv.end(), options_.begin(), options_.end());
    std::vector<std::pair<std::string, std::string>> env = sane_peer_env();
    env.emplace_back("SANE_CONFIG_DIR", dir_);
    server_ = std::make_unique<BackgroundProcess>(argv, env, log());
    if (!server_->started())
        return "saned did not start";
    // Polls every 20 ms for up to 30 seconds. The process is looked at first, so a saned that
    // exits early is reported at once with its log instead of after the full wait.
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        if (!server_->running())
            return "saned ended: " + read_text(log());
        if (loopback_port_listening(port_))
            return "";
    }
    return "saned never listened: " + read_text(log());
}

pid_t SanedServer::pid() const {
    return server_ ? server_->pid() : 0;
}

pid_t SanedServer::Connection() const {
    pid_t best = 0;
    long long most = -1;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_text(e.path().string() + "/stat");
        // The command name stands in parentheses and may itself hold spaces or a ')', so the
        // fields are read from after the last one: "42 (saned) S 7" gives state S and parent 7.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 > stat.size())
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != pid() || state == 'Z')
            continue;
        const pid_t connection = pid_t(std::stol(name));
        // Only a count above -1 is taken, so a child whose counters are unknown is passed over; on
        // a tie the first one found stays.
        if (const long long sent = Sent(connection); sent > most) {
            best = connection;
            most = sent;
        }
    }
    return best;
}

long long SanedServer::Sent(pid_t connection) {
    std::istringstream io(read_text("/proc/" + std::to_string(connection) + "/io"));
    long long read = -1, written = -1;
    for (std::string key; io >> key;) {
        long long value = 0;
        io >> value;
        if (key == "rchar:")
            read = value;
        else if (key == "wchar:")
            written = value;
    }
    // With rchar 5000 and wchar 9000 the process has sent 4000 bytes.
    return read < 0 || written < 0 ? -1 : written - read;
}

void SanedServer::Kill(pid_t connection) {
    // Connection returns 0 for no child, and kill would take 0 as the caller's whole process
    // group.
    if (connection > 0)
        ::kill(connection, SIGKILL);
    if (server_)
        server_->kill();
}

bool loopback_port_listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The probe is a real connection, closed at once, so the server sees a short-lived client each
    // time.
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace kv::test
