/*
 * Runs a device job on a worker thread while a modal loop, with or without a visible window, keeps
 * the user interface alive. The job reports through the CProgressView methods, which pass their
 * work to the interface thread; Ask also blocks until the answer is back. Cancel, Escape and
 * closing the window call progress_.Cancel and leave the dialog open until the job returns and
 * OnThreadDone ends it. The timers run on wx timers or on a CManualClock, with timer_running_ kept
 * for both.
 */
#include "IFDLL/ui/progress_dlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <future>

#include "IFDLL/dump_log.h"
#include "IFDLL/lang_id.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/ui/wx_text.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {
// Read only when a dialog is constructed; changing it later does not affect a dialog that already
// exists.
CManualClock* g_manual_clock = nullptr;

CProgress::Clock ClockOf(CManualClock* manual) {
    if (manual == nullptr)
        return CProgress::SteadyClock();
    return [manual] { return manual->Now(); };
}
} // namespace

void CProgressDlg::SetManualClock(CManualClock* clock) {
    g_manual_clock = clock;
}

void CManualClock::Advance(uint64_t ms) {
    now_ += ms;
    if (dialog_ != nullptr)
        dialog_->ClockAdvanced();
}

void CProgressDlg::ClockAdvanced() {
    const uint64_t now = manual_->Now();
    for (int id : {kUpdateTimer, kCancelTimer}) {
        // A large step fires a timer once for each period passed: with period and due time both
        // 1000, advancing from 0 to 3000 fires it three times. The cancel timer still fires once,
        // since FireTimer stops it and the loop tests timer_running_ again.
        while (timer_running_[id] && due_[id] <= now) {
            due_[id] += uint64_t(period_[id]);
            FireTimer(id);
        }
    }
}

CProgressDlg::CProgressDlg(DeviceJobFunction job, DeviceJobParam* param, bool visible,
                           wxWindow* parent)
    : CL10NDialog(kProgressDialogId, parent), job_(job), param_(param), visible_(visible),
      progress_(*this, ClockOf(g_manual_clock)), manual_(g_manual_clock),
      update_timer_(this, kUpdateTimer), cancel_timer_(this, kCancelTimer) {
    ui_thread_ = std::this_thread::get_id();
    Bind(wxEVT_TIMER, &CProgressDlg::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &CProgressDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CProgressDlg::OnCharHook, this);
}

CProgressDlg::~CProgressDlg() {
    KillTimers();
    // OnThreadDone has normally joined it already; destroying a std::thread that is still joinable
    // would terminate the program.
    if (worker_.joinable())
        worker_.join(); // the job's argument must outlive the worker
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_IDLE, &CProgressDlg::OnIdle, this);
}

template <class F> void CProgressDlg::OnUi(F&& work) {
    // Work queued from the worker runs after the caller may have returned, so the lambdas passed
    // in must capture their arguments by value.
    if (std::this_thread::get_id() == ui_thread_)
        work();
    else
        CallAfter(std::forward<F>(work));
}

int CProgressDlg::DoModal() {
    return CL10NDialog::DoModal();
}

bool CProgressDlg::OnInitDialog() {
    texts_[0] = Control<wxStaticText>(this, kProgressStepText);
    texts_[1] = Control<wxStaticText>(this, kProgressPercent);
    texts_[2] = Control<wxStaticText>(this, kProgressTimeLeft);
    bar_ = Control<wxGauge>(this, kProgressBar);
    cancel_ = dynamic_cast<wxButton*>(FindWindow(wxID_CANCEL));
    // Checked before the worker starts, so that later code can use bar_ and cancel_ without a
    // test.
    if (!texts_[0] || !texts_[1] || !texts_[2] || !bar_ || !cancel_)
        return false;
    cancel_->Bind(wxEVT_BUTTON, &CProgressDlg::OnCancel, this);
    // Enter never closes the dialog.
    SetAffirmativeId(wxID_NONE);
    SetEscapeId(wxID_NONE);
    if (manual_ != nullptr)
        manual_->dialog_ = this;
    StartTimer(kUpdateTimer, 1000);
    StartTimer(kCancelTimer, 500);
    cancel_->Disable();
    language_ = CLangId::Get();
    wxTheApp->Bind(wxEVT_IDLE, &CProgressDlg::OnIdle, this);
    // Started last: ThreadFunc reads language_ and needs OnIdle to be bound, or its wait would not
    // end.
    worker_ = std::thread([this] { ThreadFunc(); });
    return true;
}

int CProgressDlg::ShowModal() {
    if (visible_)
        return CL10NDialog::ShowModal();
    // A silent job: no window, the caller's windows disabled, a busy cursor.
    wxBusyCursor busy;
    wxWindowDisabler disable;
    wxGUIEventLoop loop;
    // Set only while this loop runs. EndModal uses it to choose between leaving this loop, with
    // the result in hidden_code_, and ending a real modal window.
    hidden_loop_ = &loop;
    loop.Run();
    hidden_loop_ = nullptr;
    return hidden_code_;
}

void CProgressDlg::EndModal(int code) {
    if (hidden_loop_ != nullptr) {
        hidden_code_ = code;
        hidden_loop_->Exit(code);
        return;
    }
    CL10NDialog::EndModal(code);
}

void CProgressDlg::ThreadFunc() {
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::ThreadFunc: Start\n");
    // The language belongs to the thread, so the one stored by OnInitDialog is set again here for
    // the job.
    CLangId::Set(language_);
    job_(progress_, *param_);
    // The done call is queued only once the modal loop runs.
    idle_seen_.wait(false);
    CallAfter(&CProgressDlg::OnThreadDone);
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::ThreadFunc: End\n");
}

void CProgressDlg::OnIdle(wxIdleEvent& e) {
    e.Skip();
    if (!idle_seen_.exchange(true))
        idle_seen_.notify_all();
}

// Queued by ThreadFunc just before it ends, so the join waits for little more than a log line.
void CProgressDlg::OnThreadDone() {
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::OnThreadDone: Start\n");
    if (worker_.joinable())
        worker_.join();
    KillTimers();
    // The window is destroyed later, when the test's clock may be gone.
    if (manual_ != nullptr && manual_->dialog_ == this)
        manual_->dialog_ = nullptr;
    manual_ = nullptr;
    EndModal(progress_.Cancelled() ? wxID_CANCEL : wxID_OK);
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::OnThreadDone: End\n");
}

void CProgressDlg::OnTimer(wxTimerEvent& e) {
    FireTimer(e.GetId());
}

void CProgressDlg::FireTimer(int id) {
    // The flag is tested because a wx timer event already queued can still arrive after the timer
    // was stopped.
    if (id == kUpdateTimer && timer_running_[kUpdateTimer]) {
        progress_.UpdateTexts();
    } else if (id == kCancelTimer && timer_running_[kCancelTimer]) {
        StopTimer(kCancelTimer);
        if (!progress_.CommitPhase() && !progress_.Cancelled())
            cancel_->Enable();
    }
}

bool CProgressDlg::TimerRunning(int id) const {
    return id >= 1 && id <= 2 && timer_running_[id];
}

void CProgressDlg::StartTimer(int id, int ms) {
    timer_running_[id] = true;
    if (manual_ != nullptr) {
        due_[id] = manual_->Now() + uint64_t(ms);
        period_[id] = ms;
        return;
    }
    (id == kUpdateTimer ? update_timer_ : cancel_timer_).Start(ms);
}

void CProgressDlg::StopTimer(int id) {
    timer_running_[id] = false;
    (id == kUpdateTimer ? update_timer_ : cancel_timer_).Stop();
}

void CProgressDlg::KillTimers() {
    StopTimer(kUpdateTimer);
    StopTimer(kCancelTimer);
}

void CProgressDlg::OnCancel(wxCommandEvent&) {
    progress_.Cancel();
}

void CProgressDlg::OnClose(wxCloseEvent& e) {
    // Closing the window is Cancel; the dialog ends when the job has.
    if (e.CanVeto())
        e.Veto();
    progress_.Cancel();
}

void CProgressDlg::OnCharHook(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
        progress_.Cancel();
        return;
    }
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER)
        return; // Enter never closes the dialog
    e.Skip();
}

void CProgressDlg::SetText(int control, const std::u16string& text) {
    const wxString t = ToWx(text);
    OnUi([this, control, t] {
        wxStaticText* w = control == kProgressStepText  ? texts_[0]
                          : control == kProgressPercent ? texts_[1]
                                                        : texts_[2];
        if (w && w->GetLabel() != t)
            w->SetLabel(t);
    });
}

void CProgressDlg::SetRange(int total) {
    OnUi([this, total] {
        bar_->SetRange(total > 0 ? total : 1);
        bar_->SetValue(0);
    });
}

void CProgressDlg::SetPos(int step) {
    // A step past the range is held at its end: step 12 in a range of 10 shows 10.
    OnUi([this, step] { bar_->SetValue(std::min(step, bar_->GetRange())); });
}

void CProgressDlg::EnableCancel(bool on) {
    OnUi([this, on] {
        // Once the commit phase has begun Cancel is never enabled again.
        cancel_->Enable(on && !progress_.CommitPhase());
    });
}

void CProgressDlg::RestartUpdateTimer() {
    OnUi([this] {
        if (timer_running_[kUpdateTimer]) {
            StopTimer(kUpdateTimer);
            StartTimer(kUpdateTimer, 1000);
        }
    });
}

void CProgressDlg::KillCancelTimer() {
    OnUi([this] { StopTimer(kCancelTimer); });
}

int CProgressDlg::Ask(uint32_t id, uint32_t style) {
    if (std::this_thread::get_id() == ui_thread_)
        return LangMessageBox(id, style);
    // The worker waits on the answer while the modal loop serves the box.
    auto answer = std::make_shared<std::promise<int>>();
    // The promise is shared through a pointer because CallAfter copies the lambda and a
    // std::promise cannot be copied.
    std::future<int> f = answer->get_future();
    const uint16_t language = CLangId::Get();
    CallAfter([answer, id, style, language] {
        // The box is shown on the interface thread, so that thread takes on the worker's language
        // for the call and then gets its own back.
        const uint16_t before = CLangId::Get();
        CLangId::Set(language);
        answer->set_value(LangMessageBox(id, style));
        CLangId::Set(before);
    });
    return f.get();
}

} // namespace yarnstok
