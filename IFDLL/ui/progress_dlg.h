// CProgressDlg (template 101): the modal window a device job runs behind.
//
// OnInitDialog starts timer 1 (1000 ms, refreshes the percentage and the
// estimate) and timer 2 (500 ms, then Cancel is enabled), hides the window
// for a silent job (a busy cursor shows instead), stores the thread's
// language and starts the worker. The worker never touches a window: every
// text, the progress bar, Cancel's state and the overwrite question reach
// the user-interface thread by CallAfter, the question's answer coming back
// on a future. When the job has ended and the modal loop has gone idle at
// least once, OnThreadDone joins the worker and ends the dialog.
#pragma once

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <atomic>
#include <thread>

#include "IFDLL/device_jobs.h"
#include "IFDLL/ui/l10n_dialog.h"

class wxGauge;
class wxButton;
class wxStaticText;

namespace yarnstok {

class CProgressDlg;

// A clock that tests advance by hand. While one is set, the dialog's timers
// run on it instead of wx timers and the estimate counts its time, so that
// a test decides when 500 ms have passed rather than racing the machine.
class CManualClock {
public:
    uint64_t Now() const { return now_.load(); }
    // On the user-interface thread: fires the open dialog's timers that fall due.
    void Advance(uint64_t ms);

private:
    friend class CProgressDlg;
    std::atomic<uint64_t> now_{0};
    CProgressDlg* dialog_ = nullptr;
};

class CProgressDlg : public CL10NDialog, private CProgressView {
public:
    static constexpr int kUpdateTimer = 1;
    static constexpr int kCancelTimer = 2;

    CProgressDlg(DeviceJobFunction job, DeviceJobParam* param, bool visible,
                 wxWindow* parent = nullptr);
    ~CProgressDlg() override;

    // IDOK, or IDCANCEL when the user cancelled; -1 when it cannot run.
    int DoModal();

    // Dialogs made while clock is set run their timers on it (null: wx timers).
    static void SetManualClock(CManualClock* clock);
    bool TimerRunning(int id) const;
    void FireTimer(int id);

    CProgress& progress() { return progress_; }

protected:
    bool OnInitDialog() override;
    int ShowModal() override;
    void EndModal(int code) override;

private:
    // CProgressView, called from the worker.
    void SetText(int control, const std::u16string& text) override;
    void SetRange(int total) override;
    void SetPos(int step) override;
    void EnableCancel(bool on) override;
    void RestartUpdateTimer() override;
    void KillCancelTimer() override;
    int Ask(uint32_t id, uint32_t style) override;

    void ThreadFunc();
    void OnThreadDone();
    void OnTimer(wxTimerEvent& e);
    void OnIdle(wxIdleEvent& e);
    void OnCancel(wxCommandEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnCharHook(wxKeyEvent& e);
    void StartTimer(int id, int ms);
    void StopTimer(int id);
    void KillTimers();
    // Runs work on the user-interface thread (at once when already on it).
    template <class F> void OnUi(F&& work);

    DeviceJobFunction job_;
    DeviceJobParam* param_;
    bool visible_;
    CProgress progress_;
    uint16_t language_ = 0;
    std::thread worker_;
    std::thread::id ui_thread_;
    std::atomic<bool> idle_seen_{false};
    std::atomic<bool> closing_{false};
    friend class CManualClock;
    void ClockAdvanced();
    CManualClock* manual_ = nullptr;
    bool timer_running_[3] = {false, false, false};
    uint64_t due_[3] = {0, 0, 0};
    int period_[3] = {0, 0, 0};
    wxTimer update_timer_;
    wxTimer cancel_timer_;
    wxGUIEventLoop* hidden_loop_ = nullptr;
    int hidden_code_ = 0;
    wxStaticText* texts_[3] = {nullptr, nullptr, nullptr};
    wxGauge* bar_ = nullptr;
    wxButton* cancel_ = nullptr;
};

} // namespace yarnstok
