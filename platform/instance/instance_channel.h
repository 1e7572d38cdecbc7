// The per-user socket through which a second start reaches the running
// instance: the stand-in for finding the running program's window and
// bringing it to the front (or closing it).
//
// The socket is "<base>/socket", where <base> is InstanceBasePath(name): a
// folder of mode 0700 owned by this user beside the instance's lock file. The
// running instance listens there; a later start connects and sends one
// command word ("raise", "close") on a line and reads one line back: "ok", or
// the listener's own answer to a question. A connection is served only when
// the peer runs as the same user (SO_PEERCRED); commands are at most 32
// printable characters, answers at most 32 printable characters too.
//
// Only the holder of the instance lock may listen: it removes a socket left
// by an instance that ended without cleaning up.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace kv::instance {

inline constexpr const char* kRaiseCommand = "raise";
inline constexpr const char* kCloseCommand = "close";

class InstanceListener {
public:
    // on_command runs on the listener's own thread, once per command
    // received; a GUI program hands it to its user-interface thread.
    InstanceListener(const std::string& name, std::function<void(const std::string&)> on_command);
    // The same for a program that answers: answer runs on the listener's
    // thread and its result goes back to the sender ("" sends nothing, as
    // for a command it does not serve). The sender waits for it, so answer
    // may wait for the user-interface thread, though not for long.
    struct Answering {};
    InstanceListener(const std::string& name, Answering,
                     std::function<std::string(const std::string&)> answer);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // False when the folder or the socket could not be made; the program then
    // runs without being reachable.
    bool IsListening() const { return fd_ >= 0; }
    const std::string& SocketPath() const { return socket_path_; }

private:
    void Serve();

    void Listen(const std::string& name);
    std::function<void(const std::string&)> on_command_;
    std::function<std::string(const std::string&)> answer_;
    std::string socket_path_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// The command in the bytes a peer sent: the text before the first line break
// (or all of it), when that is 1 to 32 printable ASCII characters; else "".
std::string ParseInstanceCommand(std::string_view received);

// The socket a listener of this name uses; "" when no safe folder exists.
std::string InstanceSocketPath(const std::string& name);

// Sends the command to the running instance of this name; false when none
// listens (or the folder is not this user's private one).
bool SendInstanceCommand(const std::string& name, const std::string& command);

// Sends the command and returns the instance's answer, waiting at most
// timeout_ms for it; "" when none listens, the answer is malformed or late.
std::string AskInstance(const std::string& name, const std::string& command, int timeout_ms = 5000);

} // namespace kv::instance
