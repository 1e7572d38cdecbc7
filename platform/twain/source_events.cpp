/*
 * Keeps events in arrival order and gives out one per notification message; a message that
 * outlives its event is answered as not the source's.
 */
#include "platform/twain/source_events.h"

namespace kv::twain {

void SourceEvents::Post(TW_UINT16 event) {
    // Queued before the post, so the message finds its event waiting.
    events_.push_back(event);
    if (parent_ != nullptr)
        parent_->Post({parent_, kSourceNotifyMessage, 0, 0});
}

TW_UINT16 SourceEvents::Process(TW_EVENT* event, bool enabled) {
    if (event == nullptr)
        return TWRC_NOTDSEVENT;
    auto* msg = static_cast<const Message*>(event->pEvent);
    event->TWMessage = MSG_NULL;
    if (!enabled || msg == nullptr || msg->message != kSourceNotifyMessage || events_.empty())
        return TWRC_NOTDSEVENT;
    event->TWMessage = events_.front();
    events_.pop_front();
    return TWRC_DSEVENT;
}

} // namespace kv::twain
