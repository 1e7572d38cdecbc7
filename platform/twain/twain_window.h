// The window handle a TWAIN application gives the source manager (DAT_PARENT)
// and its source (TW_USERINTERFACE::hParent). A source posts its notification
// to it; the owner's message loop hands every message back through
// DAT_EVENT / MSG_PROCESSEVENT, where the source turns it into MSG_XFERREADY
// or MSG_CLOSEDSREQ.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace kv::twain {

class Window;

struct Message {
    Window* hwnd = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The message a source posts when it has an event for the application.
constexpr uint32_t kSourceNotifyMessage = 0xC100;

class Window {
public:
    virtual ~Window() = default;
    // May be called from any thread of the process.
    virtual void Post(const Message& msg) = 0;
    // Whether the window's owner has been asked to end (a signal, a log-out):
    // a source waiting on a silent scanner then gives its page up rather than
    // wait on. May be asked from any thread.
    virtual bool Ending() const { return false; }
};

inline bool IsWindow(const Window* w) {
    return w != nullptr;
}

// A window whose messages wait in a queue until the owner's loop takes them.
class QueueWindow : public Window {
public:
    void Post(const Message& msg) override {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(msg);
    }
    bool Take(Message* out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty())
            return false;
        *out = queue_.front();
        queue_.pop_front();
        return true;
    }
    size_t Pending() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }

private:
    std::mutex mutex_;
    std::deque<Message> queue_;
};

} // namespace kv::twain
