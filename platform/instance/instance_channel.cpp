/*
 * Carries one short command, and at most one short answer, between two processes of the same user
 * over a Unix stream socket. Listen prepares the folder and socket and starts a thread on which
 * Serve accepts connections, checks the peer, reads a command and calls one of the two handlers.
 * Exchange is the sending side behind SendInstanceCommand and AskInstance. Both sides share the
 * same rules for folders and words, and failures show up as an empty string or a listener that is
 * not listening.
 */
#include "platform/instance/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/instance/instance.h"

namespace kv::instance {

namespace {

constexpr size_t kMaxCommand = 32;

// Stricter than the check on the runtime folder: group and others may have no access at all, so
// 0755 is refused here.
bool OwnPrivateFolder(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The size test leaves room for the closing zero byte, which the memset has already put there.
    // With the 108 bytes of sun_path on Linux, 107 is the longest path accepted.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

bool ValidCommand(const std::string& c) {
    if (c.empty() || c.size() > kMaxCommand)
        return false;
    // A space is 0x20 and so falls outside. Bytes from 0x80 up fail whether char is signed (below
    // 0x21) or unsigned (above 0x7e).
    for (char ch : c)
        if (ch < 0x21 || ch > 0x7e)
            return false;
    return true;
}

// Reads what a peer sends until a line break, at most one byte more than a
// command holds, within a second; a peer that stalls gets nothing served.
std::string ReadCommand(int fd) {
    std::string received;
    char buf[64];
    while (received.size() <= kMaxCommand && received.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            return "";
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the input is no error here: a peer that sends "close" without a line break
        // and shuts its end is still understood.
        if (n <= 0)
            break;
        received.append(buf, size_t(n));
    }
    return ParseInstanceCommand(received);
}

// The kernel supplies these credentials, so the peer cannot choose them by what it sends.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

} // namespace

std::string ParseInstanceCommand(std::string_view received) {
    std::string line(received.substr(0, received.find('\n')));
    return ValidCommand(line) ? line : "";
}

std::string InstanceSocketPath(const std::string& name) {
    std::string base = InstanceBasePath(name);
    return base.empty() ? base : base + "/socket";
}

// Each constructor sets one of the two handlers and leaves the other empty, which is how Serve
// tells the two kinds of listener apart. The handler is stored before Listen starts the thread
// that calls it.
InstanceListener::InstanceListener(const std::string& name,
                                   std::function<void(const std::string&)> on_command)
    : on_command_(std::move(on_command)) {
    Listen(name);
}

InstanceListener::InstanceListener(const std::string& name, Answering,
                                   std::function<std::string(const std::string&)> answer)
    : answer_(std::move(answer)) {
    Listen(name);
}

// fd_ is set only after the last step that can fail, so an early return leaves IsListening false
// and the destructor with nothing to do.
void InstanceListener::Listen(const std::string& name) {
    std::string base = InstanceBasePath(name);
    if (base.empty())
        return;
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    if (!OwnPrivateFolder(base))
        return;
    socket_path_ = base + "/socket";
    sockaddr_un addr;
    if (!MakeAddress(socket_path_, addr))
        return;
    // Non-blocking, so that accept4 in Serve returns at once when a connection seen by poll has
    // vanished, instead of leaving the thread deaf to the wake pipe.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // The lock holder owns the name: a socket still there is a dead instance's.
    unlink(socket_path_.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
    thread_ = std::thread([this] { Serve(); });
}

// The order matters: wake the thread, join it, then close what it polls, since a descriptor number
// closed earlier could be reused under it. The join also waits for a handler that is still
// running, so a handler must not wait for the thread that destroys the listener.
InstanceListener::~InstanceListener() {
    if (fd_ < 0) {
        return;
    }
    if (write(wake_[1], "x", 1) != 1) {
        // The pipe cannot be full with one byte; the thread still sees the close.
    }
    thread_.join();
    close(fd_);
    close(wake_[0]);
    close(wake_[1]);
    unlink(socket_path_.c_str());
}

void InstanceListener::Serve() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so shutting down wins over a connection that is waiting.
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // Connections are served one after another on this thread. A peer of another user is
        // treated like one that sent no valid command: its connection is closed without an answer.
        std::string command = PeerIsThisUser(c) ? ReadCommand(c) : "";
        if (!command.empty() && on_command_) {
            // The reply goes out before the handler runs, so the sender learns that the command
            // was taken, not that it was carried out.
            if (send(c, "ok\n", 3, MSG_NOSIGNAL) != 3) {
                // The sender may have gone already; the command still counts.
            }
            on_command_(command);
        } else if (!command.empty()) {
            const std::string answer = answer_(command);
            // An empty or malformed answer is not sent; the close below then ends the sender's
            // wait with nothing received.
            if (ValidCommand(answer)) {
                const std::string line = answer + "\n";
                // A sender that stopped waiting has closed its end: no
                // SIGPIPE for that.
                if (send(c, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
                    // The sender may have gone already; the command still counts.
                }
            }
        }
        close(c);
    }
}

namespace {

// One command and the line that answers it; "" when there is none in time.
std::string Exchange(const std::string& name, const std::string& command, int timeout_ms) {
    if (!ValidCommand(command))
        return "";
    // The sender checks the folder too, so a command is not sent to a socket in a folder that
    // others can reach.
    std::string base = InstanceBasePath(name);
    if (base.empty() || !OwnPrivateFolder(base))
        return "";
    sockaddr_un addr;
    if (!MakeAddress(base + "/socket", addr))
        return "";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "";
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string line = command + "\n";
        if (write(fd, line.data(), line.size()) == ssize_t(line.size())) {
            std::string received;
            char buf[64];
            // One deadline covers the whole answer. With a timeout of 200 ms and a first piece
            // after 150, the next poll waits at most 50.
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
            while (received.size() <= kMaxCommand && received.find('\n') == std::string::npos) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count();
                pollfd p{fd, POLLIN, 0};
                if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                    break;
                ssize_t n = read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                received.append(buf, size_t(n));
            }
            // Unlike in ReadCommand, the line break is required: an answer cut short by a timeout
            // or a closed connection counts as none.
            if (received.find('\n') != std::string::npos)
                answer = ParseInstanceCommand(received);
        }
    }
    close(fd);
    return answer;
}

} // namespace

// Any well-formed answer counts as success, not just "ok". An answering listener that returns ""
// makes this false even though its handler ran.
bool SendInstanceCommand(const std::string& name, const std::string& command) {
    // Waits for the answer, so that the command has been taken when we return.
    return !Exchange(name, command, 2000).empty();
}

std::string AskInstance(const std::string& name, const std::string& command, int timeout_ms) {
    return Exchange(name, command, timeout_ms);
}

} // namespace kv::instance
