// The source's side of notifications: events wait in a queue, the owner's
// window gets a notification message, and the owner's MSG_PROCESSEVENT
// collects the event.
#pragma once

#include <deque>

#include "platform/twain/twain.h"
#include "platform/twain/twain_window.h"

namespace kv::twain {

class SourceEvents {
public:
    void SetWindow(Window* parent) { parent_ = parent; }
    void Post(TW_UINT16 event);
    void Clear() { events_.clear(); }
    // MSG_PROCESSEVENT: TWRC_DSEVENT with the next event when the message is
    // our notification, otherwise TWRC_NOTDSEVENT.
    TW_UINT16 Process(TW_EVENT* event, bool enabled);

private:
    Window* parent_ = nullptr;
    std::deque<TW_UINT16> events_;
};

} // namespace kv::twain
