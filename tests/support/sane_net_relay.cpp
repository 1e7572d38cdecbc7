/*
 * One background thread passes bytes between client and server sockets on loopback, reads the
 * procedure number at the head of each request, and stops reading once the chosen one arrives.
 * Start() opens the listener and launches the thread; its poll loop in Run() accepts clients and
 * gives ready sockets to Forward(). Release() and the destructor reach that loop through the wake
 * pipe, byte 1 to resume and byte 0 to end. While the thread runs, pairs_ and quiet_ are its own;
 * held_, released_ and, under lock_, requests_ are shared with the caller.
 */
#include "tests/support/sane_net_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::test {

namespace {

int ConnectLoopback(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool SendAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would
        // end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

SaneNetRelay::SaneNetRelay(int listen_port, int server_port, int procedure, int occurrence)
    : listen_port_(listen_port), server_port_(server_port), procedure_(procedure),
      occurrence_(occurrence) {}

SaneNetRelay::~SaneNetRelay() {
    // Not joinable when Start() failed or was not called. The join comes before the closes, since
    // Run() uses these descriptors until it returns.
    if (thread_.joinable()) {
        const char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (const Pair& p : pairs_) {
        ::close(p.client);
        ::close(p.server);
    }
    for (int fd : quiet_)
        ::close(fd);
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

std::string SaneNetRelay::Start() {
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(listen_port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0)
        return "the relay cannot listen on port " + std::to_string(listen_port_) + ": " +
               std::strerror(errno);
    // Started last, so a failed Start() leaves no thread behind.
    thread_ = std::thread([this] { Run(); });
    return "";
}

bool SaneNetRelay::WaitHeld(std::chrono::milliseconds timeout, const std::function<bool()>& alive) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!held_) {
        if (std::chrono::steady_clock::now() > until || (alive && !alive()))
            return held_;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SaneNetRelay::Release() {
    // Set before the wake byte: a Release() that comes ahead of the chosen request also keeps it
    // from being held.
    released_ = true;
    const char release = 1;
    (void)!::write(wake_[1], &release, 1);
}

std::string SaneNetRelay::Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    for (int r : requests_)
        out += (out.empty() ? "" : " ") + std::to_string(r);
    return out.empty() ? "none" : out;
}

bool SaneNetRelay::Forward(Pair& p, bool from_client) {
    unsigned char buf[65536];
    const int from = from_client ? p.client : p.server;
    const int to = from_client ? p.server : p.client;
    const ssize_t n = ::recv(from, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return false;
    if (!from_client) {
        p.request_begins = true;
        return SendAll(to, buf, size_t(n));
    }
    if (!p.request_begins)
        return SendAll(to, buf, size_t(n));
    // A request's first word, whole before it is judged.
    p.head.insert(p.head.end(), buf, buf + n);
    // With two bytes in, nothing is sent yet; they wait in head for the rest of the word.
    if (p.head.size() < 4)
        return true;
    // Bytes 00 00 00 07 give 7, kSaneNetStart.
    const int procedure = int(uint32_t(p.head[0]) << 24 | uint32_t(p.head[1]) << 16 |
                              uint32_t(p.head[2]) << 8 | uint32_t(p.head[3]));
    {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(procedure);
        // seen_ grows only on a matching procedure: for the second start, the first makes it 1 and
        // passes, the next makes it 2 and is held.
        if (!released_ && procedure == procedure_ && ++seen_ == occurrence_)
            held_ = true;
    }
    // The held request stays in head with request_begins still true, which is how Run() finds it
    // on release.
    if (held_)
        return true;
    p.request_begins = false;
    const bool sent = SendAll(to, p.head.data(), p.head.size());
    p.head.clear();
    return sent;
}

void SaneNetRelay::Run() {
    for (;;) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // Once held, nothing more is read: what the client sends stays
        // with the kernel, unanswered.
        if (!held_) {
            for (const Pair& p : pairs_) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0) {
            char what = 0;
            if (::read(wake_[0], &what, 1) != 1 || what != 1)
                return;
            // The held request goes on, to what is behind it now.
            held_ = false;
            for (Pair& p : pairs_) {
                if (p.request_begins && p.head.size() >= 4) {
                    p.request_begins = false;
                    SendAll(p.server, p.head.data(), p.head.size());
                    p.head.clear();
                }
            }
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = held_ ? -1 : ConnectLoopback(server_port_);
                // A client that finds no server listening is parked too, open and unanswered until
                // the destructor.
                if (server < 0)
                    quiet_.push_back(client);
                else
                    pairs_.push_back(Pair{client, server, true, {}});
            }
        }
        std::vector<size_t> done;
        // Slots 0 and 1 are the pipe and listener, so slots 4 and 5 are pairs_[1]. A pair accepted
        // above has no slot until the next round.
        for (size_t i = 2; i + 1 < fds.size() && !held_; i += 2) {
            Pair& p = pairs_[(i - 2) / 2];
            const bool client_ok =
                !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || Forward(p, true);
            const bool server_ok =
                !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) || Forward(p, false);
            if (!client_ok || !server_ok)
                done.push_back((i - 2) / 2);
        }
        // One side went: the other sees it go too.
        for (auto at = done.rbegin(); at != done.rend(); ++at) {
            ::close(pairs_[*at].client);
            ::close(pairs_[*at].server);
            // Erased from the back, so the smaller indices still in done stay right.
            pairs_.erase(pairs_.begin() + long(*at));
        }
    }
}

} // namespace kv::test
