/*
 * Talks to a TWAIN source manager loaded at run time and moves scanned pages from the source to
 * the owner. The session climbs through fixed stages: manager loaded and opened, source chosen,
 * source opened, capabilities set, source enabled; closing unwinds them in reverse. Requests go
 * through CallDSM, which keeps the return code and the status that later decisions read. Once the
 * source is enabled, the owner feeds its messages to ProcessEvent, and a transfer-ready notice
 * runs the whole page loop inside that call.
 */
#include "pushscan/twain_session.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "base/ascii.h"
#include "platform/twain/twain_config.h"

CTwainSession::CTwainSession(kv::twain::Window* window) {
    if (window != nullptr)
        OpenDSM(window);
}

CTwainSession::~CTwainSession() {
    Unload();
}

// Returns true only for TWRC_SUCCESS. Codes such as CHECKSTATUS, XFERDONE and NOTDSEVENT also come
// back as false, so callers that expect them must look at returnCode_.
bool CTwainSession::CallDSM(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                            TW_UINT16 msg, TW_MEMREF data) {
    if (!IsLoaded()) {
        returnCode_ = TWRC_FAILURE;
        return false;
    }
    returnCode_ = entry_(origin, dest, dg, dat, msg, data);
    if (returnCode_ != TWRC_SUCCESS) {
        status_ = TW_STATUS{};
        // Calls the entry point directly, so returnCode_ keeps the code of the original request
        // and a failing status query cannot start another one.
        entry_(origin, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status_);
    }
    return returnCode_ == TWRC_SUCCESS;
}

void CTwainSession::InitIdentity() {
    appId_ = TW_IDENTITY{};
    appId_.Id = 0;
    appId_.Version.MajorNum = 1;
    appId_.Version.MinorNum = 0;
    appId_.Version.Language = TWLG_JAPANESE;
    appId_.Version.Country = TWCY_JAPAN;
    std::snprintf(appId_.Version.Info, sizeof appId_.Version.Info, "1.0");
    appId_.ProtocolMajor = 1;
    appId_.ProtocolMinor = 8;
    appId_.SupportedGroups = DG_CONTROL | DG_IMAGE;
}

// The result tells whether the library is loaded, not whether the manager accepted the open
// request; dsmOpen_ holds that. Once loaded, further calls return true and do nothing.
bool CTwainSession::OpenDSM(kv::twain::Window* window) {
    if (IsLoaded())
        return true;
    appId_ = TW_IDENTITY{};
    if (!kv::twain::IsWindow(window))
        return false;
    window_ = window;
    const std::string path = kv::twain::SourceManagerPath();
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr) {
        entry_ = reinterpret_cast<DSMENTRYPROC>(::dlsym(library_, "DSM_Entry"));
        // A library without DSM_Entry is closed again, and both pointers end up null.
        if (entry_ == nullptr) {
            ::dlclose(library_);
            library_ = nullptr;
        }
    }
    if (!IsLoaded())
        return false;
    InitIdentity();
    dsmOpen_ = CallDSM(&appId_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_);
    return true;
}

void CTwainSession::Unload() {
    if (!IsLoaded())
        return;
    // The closing calls go through entry_, which points into the library, so they must come before
    // dlclose.
    CloseDSM();
    ::dlclose(library_);
    library_ = nullptr;
    entry_ = nullptr;
}

void CTwainSession::CloseDSM() {
    if (!dsmOpen_)
        return;
    CloseDS();
    CallDSM(&appId_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window_);
    dsmOpen_ = false;
}

bool CTwainSession::GetDefaultSource() {
    hasSource_ = CallDSM(&appId_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &sourceId_);
    return hasSource_;
}

// With no source chosen, the default is fetched first. A cancelled dialog therefore still returns
// true if a default was found.
bool CTwainSession::SelectSource() {
    sourceId_ = TW_IDENTITY{};
    if (!hasSource_)
        GetDefaultSource();
    if (CallDSM(&appId_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &sourceId_))
        hasSource_ = true;
    return hasSource_;
}

// Walks the manager's list until a name matches or a call does not succeed, which is also how the
// list ends. A session that already has a source refuses, so the choice cannot change under an
// open source.
bool CTwainSession::SelectSourceByName(const char* productName) {
    if (hasSource_ || productName == nullptr)
        return false;
    sourceId_ = TW_IDENTITY{};
    bool ok = CallDSM(&appId_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &sourceId_);
    bool found = false;
    while (ok) {
        // A product name may fill its field without a terminator; the extra zero byte ends the
        // copy in that case.
        char name[sizeof sourceId_.ProductName + 1] = {};
        std::memcpy(name, sourceId_.ProductName, sizeof sourceId_.ProductName);
        if (kv::ascii_equal_nocase(name, productName)) {
            found = true;
            break;
        }
        sourceId_ = TW_IDENTITY{};
        ok = CallDSM(&appId_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &sourceId_);
    }
    hasSource_ = found;
    return found;
}

bool CTwainSession::OpenDS(const TW_IDENTITY* source) {
    if (source != nullptr)
        sourceId_ = *source;
    if (dsmOpen_) {
        if (!hasSource_)
            GetDefaultSource();
        dsOpen_ = CallDSM(&appId_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_);
    }
    return IsDSOpen();
}

// Closing a source that is not open counts as success. dsOpen_ is cleared even when the source
// refuses, so the request is not repeated.
bool CTwainSession::CloseDS() {
    if (!dsOpen_)
        return true;
    DisableDS();
    const bool closed =
        CallDSM(&appId_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_);
    dsOpen_ = false;
    return closed;
}

bool CTwainSession::EnableDS(bool showUI) {
    if (!IsDSOpen() || enabled_)
        return false;
    TW_USERINTERFACE ui{};
    ui.ShowUI = showUI ? TW_TRUE : TW_FALSE;
    ui.ModalUI = TW_FALSE;
    ui.hParent = window_;
    if (CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui)) {
        enabled_ = true;
        modalUI_ = ui.ModalUI;
    } else {
        enabled_ = false;
        modalUI_ = 1;
    }
    return enabled_;
}

void CTwainSession::DisableDS() {
    if (!enabled_)
        return;
    TW_USERINTERFACE ui{};
    // If the source refuses, enabled_ stays set and a later call tries again.
    if (CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui))
        enabled_ = false;
}

// Opens a source first if none is open. The count has to be set before enabling, because TWAIN
// negotiates capabilities while the source is open but not yet enabled.
bool CTwainSession::EnableWithCount(int count) {
    if (!IsDSOpen() && !OpenDS(nullptr))
        return false;
    return SetTransferCount(count) && EnableDS(false);
}

bool CTwainSession::GetCapability(TW_CAPABILITY& cap, TW_UINT16 capability,
                                  TW_UINT16 containerType) {
    if (!IsDSOpen())
        return false;
    // The source allocates the container on a GET, and the caller must free it.
    cap = TW_CAPABILITY{capability, containerType, nullptr};
    return CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
}

// Writes *item only on success. The container is freed on both outcomes, including when it is too
// small to hold a one-value item.
bool CTwainSession::GetCapabilityValue(TW_UINT16 capability, TW_UINT32* item) {
    TW_CAPABILITY cap;
    if (!GetCapability(cap, capability, TWON_DONTCARE16))
        return false;
    bool ok = false;
    if (GlobalSize(cap.hContainer) >= sizeof(TW_ONEVALUE)) {
        if (auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(cap.hContainer))) {
            *item = one->Item;
            ok = true;
            GlobalUnlock(cap.hContainer);
        }
    }
    if (cap.hContainer != nullptr)
        GlobalFree(cap.hContainer);
    return ok;
}

bool CTwainSession::SetCapability(TW_CAPABILITY& cap) {
    if (!IsDSOpen())
        return false;
    return CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
}

namespace {

bool SetOneValue(CTwainSession& s, TW_UINT16 capability, TW_UINT16 type, TW_UINT32 item,
                 uint32_t flags) {
    if (!s.IsDSOpen())
        return false;
    HGLOBAL h = GlobalAlloc(flags | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
    if (h == nullptr)
        return false;
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = item;
    GlobalUnlock(h);
    TW_CAPABILITY cap{capability, TWON_ONEVALUE, h};
    bool ok = s.SetCapability(cap);
    // On a SET the container still belongs to the application, so it is freed whatever the source
    // answered.
    GlobalFree(h);
    return ok;
}

} // namespace

bool CTwainSession::SetOneValueBool(TW_UINT16 capability, bool value) {
    return SetOneValue(*this, capability, TWTY_BOOL, value ? 1u : 0u, GMEM_FIXED);
}

bool CTwainSession::SetOneValueUInt16(TW_UINT16 capability, TW_UINT16 value) {
    return SetOneValue(*this, capability, TWTY_UINT16, value, GMEM_FIXED);
}

bool CTwainSession::SetOneValueFix32(TW_UINT16 capability, float value) {
    TW_FIX32 f = FloatToFix32(value);
    TW_UINT32 item = 0;
    static_assert(sizeof f == sizeof item);
    // The fixed-point structure travels as raw bytes in the 32-bit item. On a little-endian
    // machine Whole lands in the low half, so 150.0 becomes 0x00000096.
    std::memcpy(&item, &f, sizeof item);
    return SetOneValue(*this, capability, TWTY_FIX32, item, GMEM_FIXED);
}

bool CTwainSession::SetCapabilityValue16(TW_UINT16 capability, int value, bool isSigned) {
    // The mask keeps sign bits out of the upper half: -1 is sent as 0x0000ffff, not 0xffffffff.
    return SetOneValue(*this, capability, isSigned ? TWTY_INT16 : TWTY_UINT16,
                       static_cast<TW_UINT32>(value) & 0xffffu, GMEM_MOVEABLE);
}

// CHECKSTATUS means the source took a different value from the one asked for. That value is read
// back, set again and kept as the transfer count. Asking for 1 from a source that insists on 5
// leaves transferCount_ at 5. For any other refusal the old count stays.
bool CTwainSession::SetTransferCount(int count) {
    if (SetCapabilityValue16(CAP_XFERCOUNT, count, true)) {
        transferCount_ = count;
        return true;
    }
    if (returnCode_ != TWRC_CHECKSTATUS)
        return false;
    TW_UINT32 item = 0;
    if (!GetCapabilityValue(CAP_XFERCOUNT, &item))
        return false;
    // The cast restores the sign, so 0xffff reads as -1 and not as 65535.
    int current = static_cast<int16_t>(item & 0xffffu);
    if (!SetCapabilityValue16(CAP_XFERCOUNT, current, false))
        return false;
    transferCount_ = current;
    return true;
}

// Adds half a unit away from zero and lets the cast truncate. For -0.25 the scaled value is
// -16384, which splits into Whole -1 and Frac 0xC000. The value must fit a signed 16-bit whole
// part.
TW_FIX32 CTwainSession::FloatToFix32(float value) {
    double scaled = static_cast<double>(value) * 65536.0 + (value < 0 ? -0.5 : 0.5);
    auto v = static_cast<int32_t>(scaled);
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(v >> 16);
    f.Frac = static_cast<TW_UINT16>(v & 0xffff);
    return f;
}

// True means the source took the message, so the owner should not dispatch it further. A message
// with no notice for the application leaves TWMessage at MSG_NULL, which HandleDSMessage ignores.
bool CTwainSession::ProcessEvent(const kv::twain::Message& msg) {
    if (!enabled_)
        return false;
    kv::twain::Message copy = msg;
    TW_EVENT event{&copy, MSG_NULL};
    CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (returnCode_ == TWRC_NOTDSEVENT)
        return false;
    HandleDSMessage(event.TWMessage);
    return true;
}

void CTwainSession::HandleDSMessage(TW_UINT16 message) {
    if (message == MSG_XFERREADY) {
        TransferImages();
    } else if (message == MSG_CLOSEDSREQ) {
        if (CanCloseOnRequest()) {
            // The source is closed before the owner is told, so the owner's handler already sees a
            // closed source.
            CloseDS();
            if (events_ != nullptr)
                events_->OnCloseRequested();
        }
    }
}

bool CTwainSession::GetImageInfo(TW_IMAGEINFO& info) {
    if (!enabled_)
        return false;
    return CallDSM(&appId_, &sourceId_, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
}

// Returns true while more images are pending. A completed transfer reports XFERDONE, which CallDSM
// counts as not successful, so the code is tested here instead of the result. On failure
// everything pending is dropped and no ENDXFER is sent.
bool CTwainSession::NativeTransfer(TW_IMAGEINFO& info) {
    TW_HANDLE image = nullptr;
    CallDSM(&appId_, &sourceId_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image);
    if (returnCode_ == TWRC_FAILURE) {
        ResetTransfers();
        return false;
    }
    if (returnCode_ == TWRC_XFERDONE) {
        OnImage(image, info);
        // The image is freed as soon as OnImage returns, so a receiver that wants to keep it must
        // copy it.
        GlobalFree(image);
    } else if (image != nullptr) {
        GlobalFree(image);
    }
    return EndTransfer();
}

bool CTwainSession::EndTransfer() {
    TW_PENDINGXFERS pending{};
    if (!CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending))
        return false;
    // Any count but zero means go on, including 65535 for an unknown number. A failed call counts
    // as nothing left.
    return pending.Count != 0;
}

void CTwainSession::ResetTransfers() {
    TW_PENDINGXFERS pending{};
    CallDSM(&appId_, &sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

void CTwainSession::TransferImages() {
    // A message box inside the page slot runs a message loop of its own, which
    // can bring the source's next notification here while a loop is running.
    if (inTransfer_)
        return;
    inTransfer_ = true;
    int infoFailures = 0;
    bool gaveUp = false;
    while (continue_) {
        if (StopRequested()) {
            // A page boundary: the pages transferred so far stay, the rest
            // is not scanned.
            ResetTransfers();
            break;
        }
        TW_IMAGEINFO info{};
        if (!GetImageInfo(info)) {
            // Counts failures in a row, since a successful answer sets the counter back to zero.
            // Each retry passes the stop check again.
            if (++infoFailures < kMaxImageInfoFailures)
                continue;
            // The source will not describe the image: drop what is pending
            // instead of asking for ever.
            ResetTransfers();
            gaveUp = true;
            break;
        }
        infoFailures = 0;
        // 0 fetches the image, 1 skips it and moves to the next, and 2 drops everything pending
        // and ends the loop.
        switch (OnImageInfo(info)) {
        case 0:
            if (!NativeTransfer(info))
                continue_ = false;
            break;
        case 1:
            continue_ = EndTransfer();
            break;
        case 2:
            ResetTransfers();
            continue_ = false;
            break;
        default:
            break;
        }
    }
    // Cleared before the owner is called, so a notice that arrives while the owner runs its own
    // message loop can be handled again.
    inTransfer_ = false;
    if (events_ != nullptr) {
        if (gaveUp)
            events_->OnSessionMessage(kMessageImportFailed);
        // Sent however the loop ended, and after the failure message if there is one. A nested
        // call that returned early at the top does not send it.
        events_->OnTransfersDone();
    }
}

int CTwainSession::OnImageInfo(const TW_IMAGEINFO&) {
    return 0;
}

bool CTwainSession::CanCloseOnRequest() {
    return true;
}

// The information is what the source reported before the transfer. With no owner set, the page is
// dropped and NativeTransfer still frees it.
void CTwainSession::OnImage(HGLOBAL image, const TW_IMAGEINFO& info) {
    if (events_ != nullptr)
        events_->OnPageReceived(image, info);
}
