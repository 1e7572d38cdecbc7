/*
 * Answers TWAIN triplets for a source by running a state machine from 3 to 7 over a SourceDevice.
 * Entry handles the identity query and the parent window itself, lets the device intercept the
 * rest, and otherwise dispatches to the handlers, which hold the state rules. Opening, enabling,
 * taking the transfer-ready event and transferring a page move the state up; ending a transfer,
 * disabling and closing move it down. Failures leave a condition code behind for the status query,
 * and a page read for image information is held for the transfer that follows.
 */
#include "platform/twain/source_core.h"

#include <cstdio>

#include "platform/twain/one_value.h"

namespace kv::twain {

namespace {

// Wipes the whole structure first, so nothing the caller stored in it survives. Names too long for
// their fields are cut, and snprintf still ends them with a null.
void FillIdentity(TW_IDENTITY* id, const SourceIdentity& names) {
    *id = TW_IDENTITY{};
    id->Version.MajorNum = 1;
    id->Version.MinorNum = 0;
    id->Version.Language = TWLG_ENGLISH_USA;
    id->Version.Country = TWCY_USA;
    std::snprintf(id->Version.Info, sizeof id->Version.Info, "1.0");
    id->ProtocolMajor = TWON_PROTOCOLMAJOR;
    id->ProtocolMinor = TWON_PROTOCOLMINOR;
    id->SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::snprintf(id->Manufacturer, sizeof id->Manufacturer, "%s", names.manufacturer.c_str());
    std::snprintf(id->ProductFamily, sizeof id->ProductFamily, "%s", names.family.c_str());
    std::snprintf(id->ProductName, sizeof id->ProductName, "%s", names.product.c_str());
}

} // namespace

TW_UINT16 SourceCore::Fail(TW_UINT16 cc) {
    condition_ = cc;
    return TWRC_FAILURE;
}

TW_UINT16 SourceCore::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // Comes before the interception and any state check, so the identity can be asked for while
    // the source is closed.
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_GET) {
        if (data == nullptr)
            return Fail(TWCC_BADVALUE);
        FillIdentity(static_cast<TW_IDENTITY*>(data), device_.Identity());
        return TWRC_SUCCESS;
    }
    // The source manager's own word to its sources, not the application's.
    if (dg == DG_CONTROL && dat == DAT_PARENT) {
        // Here data points to a window pointer; any message other than MSG_OPENDSM forgets the
        // window.
        device_.application_ =
            msg == MSG_OPENDSM && data != nullptr ? *static_cast<Window**>(data) : nullptr;
        return TWRC_SUCCESS;
    }
    TripletOverride override = device_.Intercept(dg, dat, msg, data);
    TW_UINT16 rc;
    if (override.answer) {
        // A device's own answer skips the handlers, so the state stays as it was and the condition
        // changes only on a non-success code.
        if (override.rc != TWRC_SUCCESS)
            condition_ = override.cc;
        rc = override.rc;
    } else {
        rc = Dispatch(dg, dat, msg, data, override);
    }
    // Posted even when the call failed; a successful enable has already used and cleared the event
    // by now.
    if (override.event != MSG_NULL)
        events_.Post(override.event);
    return rc;
}

TW_UINT16 SourceCore::Dispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data,
                               TripletOverride& override) {
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_IDENTITY:
            return Identity(msg);
        case DAT_CAPABILITY:
            return Capability(msg, static_cast<TW_CAPABILITY*>(data));
        case DAT_USERINTERFACE:
            return UserInterface(msg, static_cast<TW_USERINTERFACE*>(data), override);
        case DAT_EVENT:
            return Event(msg, static_cast<TW_EVENT*>(data));
        case DAT_PENDINGXFERS:
            return PendingTransfers(msg, static_cast<TW_PENDINGXFERS*>(data));
        case DAT_STATUS:
            return Status(msg, static_cast<TW_STATUS*>(data));
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }
    if (dg == DG_IMAGE && msg == MSG_GET) {
        if (dat == DAT_IMAGEINFO)
            return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
        if (dat == DAT_IMAGENATIVEXFER)
            return NativeTransfer(static_cast<TW_HANDLE*>(data));
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 SourceCore::Identity(TW_UINT16 msg) {
    if (msg == MSG_OPENDS) {
        if (state_ != 3)
            return Fail(TWCC_SEQERROR);
        // A device that fails to open leaves the state at 3, so the application may try again.
        if (TW_UINT16 cc = device_.Open(); cc != TWCC_SUCCESS)
            return Fail(cc);
        state_ = 4;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDS) {
        if (state_ != 4)
            return Fail(TWCC_SEQERROR);
        const TW_UINT16 cc = device_.Close();
        events_.SetWindow(nullptr);
        events_.Clear();
        state_ = 3;
        if (cc != TWCC_SUCCESS) {
            condition_ = cc;
            return TWRC_CHECKSTATUS;
        }
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 SourceCore::Capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
    if (state_ < 4)
        return Fail(TWCC_SEQERROR);
    if (cap == nullptr)
        return Fail(TWCC_BADVALUE);
    switch (msg) {
    case MSG_GET:
    case MSG_GETCURRENT: {
        TW_UINT16 type = 0;
        TW_UINT32 item = 0;
        if (TW_UINT16 cc = device_.GetCapability(cap->Cap, &type, &item); cc != TWCC_SUCCESS)
            return Fail(cc);
        cap->ConType = TWON_ONEVALUE;
        // The handle passes to the application, which is to free it; nothing here keeps a copy.
        cap->hContainer = MakeOneValue(type, item);
        return cap->hContainer != nullptr ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
    }
    case MSG_SET: {
        if (state_ != 4)
            return Fail(TWCC_SEQERROR);
        TW_UINT16 type = 0;
        TW_UINT32 item = 0;
        if (cap->ConType != TWON_ONEVALUE || !ReadOneValue(cap->hContainer, &type, &item))
            return Fail(TWCC_BADVALUE);
        TW_UINT16 cc = device_.SetCapability(cap->Cap, type, item);
        return cc == TWCC_SUCCESS ? TWRC_SUCCESS : Fail(cc);
    }
    case MSG_RESET: {
        if (state_ != 4)
            return Fail(TWCC_SEQERROR);
        TW_UINT16 cc = device_.ResetCapability(cap->Cap);
        return cc == TWCC_SUCCESS ? TWRC_SUCCESS : Fail(cc);
    }
    default:
        return Fail(TWCC_CAPBADOPERATION);
    }
}

TW_UINT16 SourceCore::UserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui,
                                    TripletOverride& override) {
    if (msg == MSG_ENABLEDS) {
        if (state_ != 4)
            return Fail(TWCC_SEQERROR);
        if (ui == nullptr)
            return Fail(TWCC_BADVALUE);
        // Set before BeginBatch so that the device can already ask ApplicationEnding about this
        // window, and taken back if the batch does not start.
        device_.parent_ = static_cast<Window*>(ui->hParent);
        if (TW_UINT16 cc = device_.BeginBatch(); cc != TWCC_SUCCESS) {
            device_.parent_ = nullptr;
            return Fail(cc);
        }
        // No user interface of our own: the scan starts at once.
        events_.SetWindow(static_cast<Window*>(ui->hParent));
        ui->ModalUI = TW_FALSE;
        state_ = 5;
        // A scripted event replaces the usual one, then is cleared so that Entry does not post it
        // a second time.
        events_.Post(override.event != MSG_NULL ? override.event : MSG_XFERREADY);
        override.event = MSG_NULL;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
        // From any enabled state: an application that stops in the middle of
        // a batch gives up its pending pages.
        if (state_ < 5)
            return Fail(TWCC_SEQERROR);
        // Runs while the parent window is still set, so the device can consult it as it winds
        // down. After a batch that already ended with its last page, this calls the device's
        // EndBatch again.
        EndBatch();
        device_.parent_ = nullptr;
        events_.Clear();
        state_ = 4;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 SourceCore::Event(TW_UINT16 msg, TW_EVENT* event) {
    if (msg != MSG_PROCESSEVENT)
        return Fail(TWCC_BADPROTOCOL);
    // The state moves only from 5, so a repeated transfer-ready event in 6 or 7 does not disturb
    // it.
    TW_UINT16 rc = events_.Process(event, state_ >= 5);
    // The application has the transfer-ready event: transfers may begin.
    if (rc == TWRC_DSEVENT && event->TWMessage == MSG_XFERREADY && state_ == 5)
        state_ = 6;
    return rc;
}

TW_UINT16 SourceCore::PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS* pending) {
    if (msg != MSG_ENDXFER && msg != MSG_RESET)
        return Fail(TWCC_BADPROTOCOL);
    if (pending == nullptr)
        return Fail(TWCC_BADVALUE);
    if (msg == MSG_RESET) {
        if (state_ != 6)
            return Fail(TWCC_SEQERROR);
        EndBatch();
        pending->Count = 0;
        state_ = 5;
        return TWRC_SUCCESS;
    }
    if (state_ != 6 && state_ != 7)
        return Fail(TWCC_SEQERROR);
    // In state 6 this skips a page that was never transferred. For two pages, the first
    // MSG_ENDXFER counts 1 and returns to 6; the second counts 0, ends the batch and goes to 5.
    pageHeld_ = false;
    page_ = SourcePage{};
    pending->Count = device_.PagesPending();
    if (pending->Count == 0) {
        EndBatch();
        state_ = 5;
    } else {
        state_ = 6;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 SourceCore::Status(TW_UINT16 msg, TW_STATUS* status) {
    if (msg != MSG_GET)
        return Fail(TWCC_BADPROTOCOL);
    if (status == nullptr)
        return Fail(TWCC_BADVALUE);
    status->ConditionCode = condition_;
    status->Reserved = 0;
    // Reading the code clears it, so a second query straight after gets TWCC_SUCCESS.
    condition_ = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

// Returns a condition code, not a return code; the callers pass it to Fail.
TW_UINT16 SourceCore::TakePage(const void* data) {
    if (state_ != 6)
        return TWCC_SEQERROR;
    if (data == nullptr)
        return TWCC_BADVALUE;
    // Image information followed by a transfer reads the device once.
    if (pageHeld_)
        return TWCC_SUCCESS;
    // Read into a local, so a failed or invalid page never becomes the held one.
    SourcePage page;
    if (TW_UINT16 cc = device_.ReadPage(&page); cc != TWCC_SUCCESS)
        return cc;
    if (!SourcePageValid(page))
        return TWCC_OPERATIONERROR;
    page_ = std::move(page);
    pageHeld_ = true;
    return TWCC_SUCCESS;
}

TW_UINT16 SourceCore::ImageInfo(TW_IMAGEINFO* info) {
    if (TW_UINT16 cc = TakePage(info); cc != TWCC_SUCCESS)
        return Fail(cc);
    *info = SourceImageInfo(page_);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceCore::NativeTransfer(TW_HANDLE* image) {
    if (TW_UINT16 cc = TakePage(image); cc != TWCC_SUCCESS)
        return Fail(cc);
    HGLOBAL dib = SourcePageTakeDib(page_);
    if (dib == nullptr)
        return Fail(TWCC_LOWMEMORY);
    *image = dib;
    // The page is let go here, yet only MSG_ENDXFER leads on to the next one: in state 7 TakePage
    // answers TWCC_SEQERROR.
    pageHeld_ = false;
    page_ = SourcePage{};
    state_ = 7;
    return TWRC_XFERDONE;
}

// Tells the device first, then drops any page read but not transferred.
void SourceCore::EndBatch() {
    device_.EndBatch();
    pageHeld_ = false;
    page_ = SourcePage{};
}

} // namespace kv::twain
