// A relay of SANE's network protocol, between the net backend and saned, that
// goes quiet at a chosen request, as a server whose host or link stopped
// answering: from then on it forwards nothing either way, answers nothing,
// and keeps every connection open (a later one is accepted and left
// unanswered too), until it is released. Only the control connection passes through it; a scan's
// data connection goes to the port saned names, straight.
//
// The protocol is one request at a time, each answered before the next is
// sent, so a request begins with the first bytes the client sends after an
// answer (or on a new connection), and its first big-endian word is the
// procedure number.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// Procedure numbers of SANE's network protocol.
inline constexpr int kSaneNetInit = 0;
inline constexpr int kSaneNetOpen = 2;
inline constexpr int kSaneNetClose = 3;
inline constexpr int kSaneNetStart = 7;
inline constexpr int kSaneNetCancel = 8;
inline constexpr int kSaneNetExit = 10;

class SaneNetRelay {
public:
    // Listens on 127.0.0.1:listen_port and forwards to 127.0.0.1:server_port
    // until the `occurrence`-th request of `procedure` (counted from 1 over
    // every connection), which is held.
    SaneNetRelay(int listen_port, int server_port, int procedure, int occurrence);
    ~SaneNetRelay();
    SaneNetRelay(const SaneNetRelay&) = delete;
    SaneNetRelay& operator=(const SaneNetRelay&) = delete;

    // Starts listening: "" or what went wrong.
    std::string Start();
    // True once the request is held; false when it was not within the
    // timeout, or `alive` (asked now and then) says the client is gone.
    bool WaitHeld(std::chrono::milliseconds timeout, const std::function<bool()>& alive = nullptr);
    // Sends the held request on, and forwards all from then on as before:
    // to a server that has gone meanwhile, so that the client sees its
    // connection go at that request.
    void Release();
    // The procedures of the requests seen so far, for a failure's message.
    std::string Requests() const;

private:
    struct Pair {
        int client = -1;
        int server = -1;
        bool request_begins = true;      // the client's next bytes begin a request
        std::vector<unsigned char> head; // those bytes, until a word is whole
    };
    void Run();
    // Forwards what `from` has; false when the pair is done.
    bool Forward(Pair& p, bool from_client);

    int listen_port_, server_port_, procedure_, occurrence_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> held_{false};
    std::atomic<bool> released_{false};
    mutable std::mutex lock_;
    std::vector<int> requests_;
    int seen_ = 0;
    std::vector<Pair> pairs_;
    std::vector<int> quiet_; // connections accepted once held
};

} // namespace kv::test
