// The application side of the TWAIN protocol as the push-scan program uses it:
// loads the source manager, chooses and opens the device's data source, sets
// capabilities, enables the source without its user interface, passes the
// thread's messages to it and runs the native-transfer loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/twain/twain.h"
#include "platform/twain/twain_window.h"

// What the session asks of its owner. The owner (the monitor dialog) keeps
// the message loop and decides how an event ends.
class CTwainSessionEvents {
public:
    virtual ~CTwainSessionEvents() = default;
    // A page; the handle holds a packed DIB and belongs to the session, which
    // frees it when this returns.
    virtual void OnPageReceived(HGLOBAL image, const TW_IMAGEINFO& info) = 0;
    // The transfer loop has ended.
    virtual void OnTransfersDone() = 0;
    // The source asked to be closed and the session closed it: the owner ends
    // the event (its finish step), or the program would wait for ever.
    virtual void OnCloseRequested() = 0;
    // A failure the owner shows to the user, by message number.
    virtual void OnSessionMessage(int messageNumber) = 0;
};

class CTwainSession {
public:
    // Shown when the source keeps refusing the image information.
    static constexpr int kMessageImportFailed = 4102;
    // Failed image-information calls in a row before the loop gives up.
    static constexpr int kMaxImageInfoFailures = 8;

    explicit CTwainSession(kv::twain::Window* window = nullptr);
    CTwainSession(const CTwainSession&) = delete;
    CTwainSession& operator=(const CTwainSession&) = delete;
    virtual ~CTwainSession();

    void SetEvents(CTwainSessionEvents* events) { events_ = events; }

    bool IsLoaded() const { return library_ != nullptr && entry_ != nullptr; }
    bool IsDSMOpen() const { return IsLoaded() && dsmOpen_; }
    bool IsDSOpen() const { return dsmOpen_ && dsOpen_; }
    bool IsEnabled() const { return enabled_; }
    bool HasSource() const { return hasSource_; }
    TW_UINT16 LastReturnCode() const { return returnCode_; }
    const TW_STATUS& LastStatus() const { return status_; }
    const TW_IDENTITY& AppIdentity() const { return appId_; }
    const TW_IDENTITY& SourceIdentity() const { return sourceId_; }
    int TransferCount() const { return transferCount_; }
    TW_BOOL ModalUI() const { return modalUI_; }

    bool CallDSM(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                 TW_MEMREF data);

    bool OpenDSM(kv::twain::Window* window);
    void CloseDSM();
    void Unload();

    bool GetDefaultSource();
    bool SelectSourceByName(const char* productName);
    // False when the source answered the close with anything but success:
    // it is closed either way, but its device did not come through to the
    // end (TWRC_CHECKSTATUS with the reason in LastStatus).
    bool CloseDS();
    bool EnableDS(bool showUI);

    bool GetCapability(TW_CAPABILITY& cap, TW_UINT16 capability, TW_UINT16 containerType);
    bool GetCapabilityValue(TW_UINT16 capability, TW_UINT32* item);
    bool SetCapability(TW_CAPABILITY& cap);
    bool SetOneValueBool(TW_UINT16 capability, bool value);
    bool SetOneValueUInt16(TW_UINT16 capability, TW_UINT16 value);
    bool SetOneValueFix32(TW_UINT16 capability, float value);
    bool SetCapabilityValue16(TW_UINT16 capability, int value, bool isSigned);
    bool SetTransferCount(int count);

    static TW_FIX32 FloatToFix32(float value);

    // Offered every message of the owner's thread; true when the message was
    // the source's and has been handled.
    bool ProcessEvent(const kv::twain::Message& msg);

    bool GetImageInfo(TW_IMAGEINFO& info);
    bool NativeTransfer(TW_IMAGEINFO& info);
    bool EndTransfer();
    void ResetTransfers();
    void TransferImages();
    void StopTransfers() { continue_ = false; }
    // From any thread: the transfers stop at the next page boundary, after
    // the page being transferred, and what is still pending is dropped.
    void RequestStop() { stopRequested_ = true; }
    // Whether the transfers are to stop at this page boundary; an owner may
    // have further reasons.
    virtual bool StopRequested() const { return stopRequested_; }

    // The overridable steps.
    virtual void InitIdentity();
    virtual bool SelectSource();
    virtual bool OpenDS(const TW_IDENTITY* source = nullptr);
    // 0 transfer the image, 1 skip it, 2 cancel all.
    virtual int OnImageInfo(const TW_IMAGEINFO& info);
    virtual bool EnableWithCount(int count);
    virtual void DisableDS();
    virtual bool CanCloseOnRequest();
    virtual void OnImage(HGLOBAL image, const TW_IMAGEINFO& info);

protected:
    void HandleDSMessage(TW_UINT16 message);

    void* library_ = nullptr;
    DSMENTRYPROC entry_ = nullptr;
    TW_IDENTITY appId_{};
    TW_IDENTITY sourceId_{};
    kv::twain::Window* window_ = nullptr;
    TW_STATUS status_{};
    TW_UINT16 returnCode_ = TWRC_SUCCESS;
    bool hasSource_ = false;
    bool dsmOpen_ = false;
    bool dsOpen_ = false;
    bool enabled_ = false;
    TW_BOOL modalUI_ = 1;
    bool continue_ = true;
    std::atomic<bool> stopRequested_{false};
    bool inTransfer_ = false;
    int transferCount_ = -1;
    CTwainSessionEvents* events_ = nullptr;
};
