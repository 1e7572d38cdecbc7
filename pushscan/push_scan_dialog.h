// The hidden monitor dialog that drives one button event from the settings to
// the last saved page. It is never shown: its four read-only fields name the
// device, the event, the data source and the folder for whoever inspects it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <wx/event.h>

#include "common/savers/page_saver.h"
#include "common/settings/menu_settings.h"
#include "platform/twain/twain_window.h"
#include "pushscan/twain_session.h"

// The dialog's messages: acquire (posted once the dialog is ready), finish
// (the int is a message number or 0) and transfers done (the session's loop
// ended), plus a source notification carried over from any thread. All are
// wxThreadEvent, the event class of wxWidgets' base library: the program
// links no GUI library unless it has a display (push_scan_app.cpp).
wxDECLARE_EVENT(KV_EVT_PUSHSCAN_ACQUIRE, wxThreadEvent);
wxDECLARE_EVENT(KV_EVT_PUSHSCAN_FINISH, wxThreadEvent);
wxDECLARE_EVENT(KV_EVT_PUSHSCAN_TRANSFERS_DONE, wxThreadEvent);
wxDECLARE_EVENT(KV_EVT_PUSHSCAN_SOURCE_MESSAGE, wxThreadEvent);
// The user asked the program to end (SIGTERM, SIGINT, SIGHUP).
wxDECLARE_EVENT(KV_EVT_PUSHSCAN_INTERRUPT, wxThreadEvent);

class CPushScanDialog : public wxEvtHandler,
                        public CTwainSession,
                        public CTwainSessionEvents,
                        public kv::twain::Window {
public:
    enum { IDD = 129 };
    enum { IDC_DEVICE = 1000, IDC_EVENT = 1001, IDC_SOURCE = 1002, IDC_FOLDER = 1003 };
    static constexpr int kExitCode = 2;

    // `quit` ends the program's message loop with the given exit code.
    CPushScanDialog(std::string device, std::string event, std::function<void(int)> quit);
    ~CPushScanDialog() override;

    // Reads the settings, makes the saver, opens the source manager and
    // chooses the source, then posts acquire; every refusal posts finish
    // with its message number instead.
    void OnInitDialog();
    // The window is gone: the saver is deleted (completing a multi-page file).
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }

    std::string GetDlgItemText(int id) const;
    const MenuSettings& Settings() const { return settings_; }
    int EventIndex() const { return event_index_; }
    CPageSaver* Saver() const { return saver_.get(); }

    // The message box of the program: the text of `number`, the caption of
    // string 1000.
    void ShowMessage(int number, bool error_icon);

    // kv::twain::Window: the source's notifications arrive here, possibly on
    // another thread, and are handed to the message filter on this one.
    void Post(const kv::twain::Message& msg) override;
    // Asked by the source from any thread: once the event is interrupted, a
    // source waiting on a silent scanner gives the page up.
    bool Ending() const override { return Interrupted(); }

    // From any thread: the event stops at the next page boundary, keeps the
    // pages saved so far (a document is closed after its last complete
    // page), shows "Failed to export the file." (4103) and ends. A message
    // box open then, and every later one, is taken as answered with OK: the
    // event waits for nobody.
    void RequestInterrupt();

protected:
    void InitIdentity() override;
    bool EnableWithCount(int count) override;

    bool StopRequested() const override;
    void OnPageReceived(HGLOBAL image, const TW_IMAGEINFO& info) override;
    void OnTransfersDone() override;
    void OnCloseRequested() override;
    void OnSessionMessage(int messageNumber) override;

private:
    void PostFinish(int number);
    bool PreTranslateMessage(const kv::twain::Message& msg);
    void OnAcquire(wxThreadEvent& event);
    void OnFinish(wxThreadEvent& event);
    void OnTransfersDoneEvent(wxThreadEvent& event);
    void OnSourceMessage(wxThreadEvent& event);
    void OnInterrupt(wxThreadEvent& event);
    // Asked to end, by RequestInterrupt or a signal not yet passed on.
    bool Interrupted() const;

    std::string device_;
    std::string event_text_;
    std::function<void(int)> quit_;
    MenuSettings settings_{};
    int event_index_ = -1;
    std::unique_ptr<CPageSaver> saver_;
    std::map<int, std::string> controls_;
    bool finishing_ = false;
    bool destroyed_ = false;
    std::atomic<bool> interrupted_{false};
};
