// The data-source side of the TWAIN protocol, shared by every source plugin:
// the identity, the states 3 to 7 and which triplet is answered in which of
// them, the events, pending transfers, status and condition codes, the image
// information and the native transfer. A plugin supplies only its device
// side (a SourceDevice), so every source answers the same triplet in the same
// state alike, whatever scanner is behind it.
//
// States: 3 closed; 4 open (capabilities may be set); 5 enabled, the
// transfer-ready event waiting; 6 the application took that event (image
// information, transfer, MSG_ENDXFER, MSG_RESET); 7 a page was transferred
// (MSG_ENDXFER).
#pragma once

#include <string>

#include "platform/twain/source_events.h"
#include "platform/twain/source_page.h"
#include "platform/twain/twain.h"

#define KV_TWAIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::twain {

struct SourceIdentity {
    std::string manufacturer;
    std::string family;
    std::string product;
};

// A device's own answer to a triplet, given before the core answers it: test
// devices use it for scripted return codes and events.
struct TripletOverride {
    bool answer = false; // rc and cc stand in place of the core's answer
    TW_UINT16 rc = TWRC_SUCCESS;
    TW_UINT16 cc = TWCC_SUCCESS;
    // Posted to the application after the call; on a successful MSG_ENABLEDS
    // it takes the place of MSG_XFERREADY.
    TW_UINT16 event = MSG_NULL;
};

// The device side of a source. Every call that can fail answers TWCC_SUCCESS
// or the condition code that the application will read from DAT_STATUS.
class SourceDevice {
public:
    SourceDevice() = default;
    virtual ~SourceDevice() = default;
    // A device that starts its state anew (`*this = Device{}`) keeps the
    // windows the core gave it: they are the core's, not the device's state.
    SourceDevice(const SourceDevice&) = default;
    SourceDevice& operator=(const SourceDevice&) { return *this; }

    // Asked at every identity query, before the source is opened.
    virtual SourceIdentity Identity() = 0;
    // MSG_OPENDS (state 3 to 4) and MSG_CLOSEDS (4 to 3). The source is
    // closed whatever Close answers; a condition code says that the device
    // could not be let go as it should (its scanner failed in the batch's end
    // or in the close), which the application hears as TWRC_CHECKSTATUS.
    virtual TW_UINT16 Open() = 0;
    virtual TW_UINT16 Close() = 0;

    // One-value capabilities: answered from state 4 on, set and reset in
    // state 4 only.
    virtual TW_UINT16 GetCapability(TW_UINT16 cap, TW_UINT16* itemType, TW_UINT32* item) = 0;
    virtual TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item) = 0;
    virtual TW_UINT16 ResetCapability(TW_UINT16) { return TWCC_CAPBADOPERATION; }

    // MSG_ENABLEDS: the batch begins (state 4 to 5).
    virtual TW_UINT16 BeginBatch() { return TWCC_SUCCESS; }
    // The next page of the batch, asked once per page by the image
    // information or the transfer, whichever comes first.
    virtual TW_UINT16 ReadPage(SourcePage* page) = 0;
    // MSG_ENDXFER: the current page is done (sent or skipped). The pages
    // still to come: 0 ends the batch, 0xffff is an unknown number.
    virtual TW_UINT16 PagesPending() = 0;
    // The batch ends: no page pending, a reset, disabling or closing.
    virtual void EndBatch() {}

    // Sees every triplet but the identity query before the core does.
    virtual TripletOverride Intercept(TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) { return {}; }

protected:
    // Whether the application is ending (the window enabling the batch, or
    // the one it opened the source manager with, says so). May be asked from
    // any thread.
    bool ApplicationEnding() const {
        const Window* w = parent_ != nullptr ? parent_ : application_;
        return w != nullptr && w->Ending();
    }

private:
    friend class SourceCore;
    Window* parent_ = nullptr;
    // The source manager's window, which it hands the source before its
    // open: opening a device may wait on it, before any batch.
    Window* application_ = nullptr;
};

class SourceCore {
public:
    explicit SourceCore(SourceDevice& device) : device_(device) {}
    SourceCore(const SourceCore&) = delete;
    SourceCore& operator=(const SourceCore&) = delete;

    // DS_Entry of the plugin.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    int State() const { return state_; }

private:
    TW_UINT16 Dispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data,
                       TripletOverride& override);
    TW_UINT16 Identity(TW_UINT16 msg);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap);
    TW_UINT16 UserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui, TripletOverride& override);
    TW_UINT16 Event(TW_UINT16 msg, TW_EVENT* event);
    TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* pending);
    TW_UINT16 Status(TW_UINT16 msg, TW_STATUS* status);
    TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
    TW_UINT16 NativeTransfer(TW_HANDLE* image);
    // The page to describe or transfer into `data`: read from the device
    // unless it is held already (state 6 only).
    TW_UINT16 TakePage(const void* data);
    void EndBatch();
    TW_UINT16 Fail(TW_UINT16 cc);

    SourceDevice& device_;
    int state_ = 3;
    TW_UINT16 condition_ = TWCC_SUCCESS;
    SourceEvents events_;
    bool pageHeld_ = false;
    SourcePage page_;
};

// The body of a plugin's DS_Entry: one device and one core for the process.
template <class Device>
TW_UINT16 SourceEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    static Device device;
    static SourceCore core(device);
    return core.Entry(dg, dat, msg, data);
}

} // namespace kv::twain
