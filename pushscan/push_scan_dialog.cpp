#include "pushscan/push_scan_dialog.h"

#include <cstdio>

#include "common/locale/locale.h"
#include "common/settings/scan_settings.h"
#include "pushscan/capabilities.h"
#include "pushscan/event_table.h"
#include "pushscan/interrupt_watch.h"
#include "pushscan/messages.h"
#include "pushscan/saver_factory.h"

wxDEFINE_EVENT(KV_EVT_PUSHSCAN_ACQUIRE, wxThreadEvent);
wxDEFINE_EVENT(KV_EVT_PUSHSCAN_FINISH, wxThreadEvent);
wxDEFINE_EVENT(KV_EVT_PUSHSCAN_TRANSFERS_DONE, wxThreadEvent);
wxDEFINE_EVENT(KV_EVT_PUSHSCAN_SOURCE_MESSAGE, wxThreadEvent);
wxDEFINE_EVENT(KV_EVT_PUSHSCAN_INTERRUPT, wxThreadEvent);

CPushScanDialog::CPushScanDialog(std::string device, std::string event,
                                 std::function<void(int)> quit)
    : device_(std::move(device)), event_text_(std::move(event)), quit_(std::move(quit)) {
    SetEvents(this);
    Bind(KV_EVT_PUSHSCAN_ACQUIRE, &CPushScanDialog::OnAcquire, this);
    Bind(KV_EVT_PUSHSCAN_FINISH, &CPushScanDialog::OnFinish, this);
    Bind(KV_EVT_PUSHSCAN_TRANSFERS_DONE, &CPushScanDialog::OnTransfersDoneEvent, this);
    Bind(KV_EVT_PUSHSCAN_SOURCE_MESSAGE, &CPushScanDialog::OnSourceMessage, this);
    Bind(KV_EVT_PUSHSCAN_INTERRUPT, &CPushScanDialog::OnInterrupt, this);
}

CPushScanDialog::~CPushScanDialog() {
    Destroy();
    SetEvents(nullptr);
    // Events still queued for a dialog that is going away are dropped.
    DeletePendingEvents();
    Unload();
}

void CPushScanDialog::PostFinish(int number) {
    auto* event = new wxThreadEvent(KV_EVT_PUSHSCAN_FINISH);
    event->SetInt(number);
    QueueEvent(event);
}

void CPushScanDialog::OnInitDialog() {
    saver_.reset();

    MenuSettings settings{};
    if (!LoadSettings(settings, LocaleGetLanguage(), PushScanSettingsNames())) {
        PostFinish(kMsgSettingsFailed);
        return;
    }
    settings_ = settings;

    event_index_ = FindPushScanEvent(event_text_);
    if (event_index_ < 0) {
        PostFinish(kMsgNotSupported);
        return;
    }
    PushScanFormat format = PushScanEventRow(event_index_).format;
    SaverResult made;
    saver_ = CreatePageSaver(format, made);
    if (made == SaverResult::NotSupported) {
        PostFinish(kMsgNotSupported);
        return;
    }
    if (made == SaverResult::NoMemory) {
        PostFinish(kMsgSaverFailed);
        return;
    }
    if (format == PushScanFormat::Jpeg && IsBlackAndWhiteColorMode(settings_.ColorMode)) {
        PostFinish(kMsgJpegImageType);
        return;
    }
    if (!saver_->Prepare()) {
        PostFinish(kMsgPrepareFailed);
        return;
    }
    if (!CPageSaver::FolderExists(settings_.OutputFolder) ||
        !saver_->SetFolder(settings_.OutputFolder)) {
        PostFinish(kMsgNoOutputFolder);
        return;
    }
    saver_->RemoveAbandonedFiles();
    saver_->SetOpenApplication(int(settings_.OpenApplication));
    saver_->SetFallbackResolution(int(settings_.Resolution));

    OpenDSM(this);
    std::string product = PushScanString(kStrProductName);
    if (!SelectSourceByName(product.c_str())) {
        PostFinish(kMsgNoScanDriver);
        return;
    }
    controls_[IDC_DEVICE] = device_;
    controls_[IDC_EVENT] = event_text_;
    controls_[IDC_SOURCE] = SourceIdentity().ProductName;
    controls_[IDC_FOLDER] = settings_.OutputFolder;
    QueueEvent(new wxThreadEvent(KV_EVT_PUSHSCAN_ACQUIRE));
}

void CPushScanDialog::InitIdentity() {
    CTwainSession::InitIdentity();
    std::string product = PushScanString(kStrProductName);
    std::string maker = PushScanString(kStrManufacturer);
    std::snprintf(appId_.Manufacturer, sizeof appId_.Manufacturer, "%s", maker.c_str());
    std::snprintf(appId_.ProductFamily, sizeof appId_.ProductFamily, "%s", product.c_str());
    std::snprintf(appId_.ProductName, sizeof appId_.ProductName, "%s", product.c_str());
}

bool CPushScanDialog::EnableWithCount(int count) {
    return NegotiateCapabilities(*this, settings_, count);
}

void CPushScanDialog::OnAcquire(wxThreadEvent&) {
    if (destroyed_ || finishing_) {
        return;
    }
    if (!EnableWithCount(TransferCountForScanType(settings_.ScanType))) {
        PostFinish(kMsgImportFailed);
    }
}

void CPushScanDialog::Post(const kv::twain::Message& msg) {
    auto* event = new wxThreadEvent(KV_EVT_PUSHSCAN_SOURCE_MESSAGE);
    event->SetPayload(msg);
    QueueEvent(event);
}

bool CPushScanDialog::PreTranslateMessage(const kv::twain::Message& msg) {
    return CTwainSession::ProcessEvent(msg);
}

void CPushScanDialog::OnSourceMessage(wxThreadEvent& event) {
    if (destroyed_) {
        return;
    }
    PreTranslateMessage(event.GetPayload<kv::twain::Message>());
}

void CPushScanDialog::RequestInterrupt() {
    interrupted_ = true;
    // A transfer loop running on the dialog's thread sees this at its next
    // page boundary; an event waiting for the scanner sees the event below.
    RequestStop();
    QueueEvent(new wxThreadEvent(KV_EVT_PUSHSCAN_INTERRUPT));
}

bool CPushScanDialog::Interrupted() const {
    return interrupted_ || CPushScanInterrupts::Requested();
}

bool CPushScanDialog::StopRequested() const {
    return CTwainSession::StopRequested() || Interrupted();
}

void CPushScanDialog::OnInterrupt(wxThreadEvent&) {
    // Nobody may be there to answer: a message box open now (whose loop
    // brought this here) lets the event go on to its end.
    EndPushScanMessages();
    // A transfer loop still running ends itself at its page boundary and
    // finishes the event then.
    if (!destroyed_ && !finishing_ && !inTransfer_) {
        PostFinish(0);
    }
}

void CPushScanDialog::OnPageReceived(HGLOBAL image, const TW_IMAGEINFO& info) {
    if (saver_ && !saver_->SavePage(image, info)) {
        ShowMessage(kMsgExportFailed, true);
        StopTransfers();
    }
}

void CPushScanDialog::OnTransfersDone() {
    QueueEvent(new wxThreadEvent(KV_EVT_PUSHSCAN_TRANSFERS_DONE));
}

void CPushScanDialog::OnTransfersDoneEvent(wxThreadEvent&) {
    if (destroyed_ || finishing_) {
        return;
    }
    // The scanner is let go before the pages are finished: one that fails in
    // what ends its batch (the cancel, the close) has failed the event as one
    // that fails in a page has, even when every page it was asked for came.
    const bool closed = CloseDS();
    PostFinish(closed || Interrupted() ? 0 : kMsgImportFailed);
}

void CPushScanDialog::OnCloseRequested() {
    // The source is closed: without this the event would never end and the
    // program would keep its single-instance guard.
    PostFinish(0);
}

void CPushScanDialog::OnSessionMessage(int messageNumber) {
    PostFinish(messageNumber);
}

void CPushScanDialog::OnFinish(wxThreadEvent& event) {
    if (finishing_) {
        return; // a second finish (close request after the loop) changes nothing
    }
    finishing_ = true;
    int number = event.GetInt();
    if (number != 0) {
        ShowMessage(number, true);
        StopTransfers();
    } else if (saver_ && Interrupted()) {
        // The user ended the event: what is complete is kept, nothing is
        // opened, and the event says it did not finish its work.
        saver_->Finish();
        ShowMessage(kMsgExportFailed, true);
    } else if (saver_) {
        // A document the disk did not take whole is removed; the pages it
        // held are not saved.
        if (!saver_->Finish()) {
            ShowMessage(kMsgExportFailed, true);
        }
        if (!saver_->OpenApplication()) {
            ShowMessage(kMsgOpenFailed, false);
        }
    } else if (Interrupted()) {
        ShowMessage(kMsgExportFailed, true);
    }
    Destroy();
    if (quit_) {
        quit_(kExitCode);
    }
}

void CPushScanDialog::Destroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    saver_.reset();
    if (IsEnabled()) {
        DisableDS();
    }
    CloseDS();
    CloseDSM();
}

std::string CPushScanDialog::GetDlgItemText(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? std::string() : it->second;
}

void CPushScanDialog::ShowMessage(int number, bool error_icon) {
    ShowPushScanMessage(number, error_icon);
}
