// CProgress: what a device job sees of its progress dialog, and the logic
// the dialog and the windowless back end share.
//
// The job (on the worker, or on the caller's thread when there is no
// window) sets its step text and number of steps, advances the steps, looks
// at the cancelled flag and enters the commit phase once the device starts
// to change. The view is the window side: the wx dialog, which marshals
// every call to its user-interface thread, or CHeadlessProgressView, which
// records what a window would have shown.
//
// Cancel is honoured until the commit phase begins; a Cancel that arrives
// after that is ignored, since it would abort a half-written update.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace yarnstok {

// Controls of dialog 101.
inline constexpr int kProgressStepText = 1003;
inline constexpr int kProgressBar = 1001;
inline constexpr int kProgressPercent = 1005;
inline constexpr int kProgressTimeLeft = 1006;
inline constexpr int kProgressDialogId = 101;
inline constexpr uint32_t kCancelingStringId = 9;

class CProgressView {
public:
    virtual ~CProgressView() = default;
    virtual void SetText(int control, const std::u16string& text) = 0;
    virtual void SetRange(int total) = 0;
    virtual void SetPos(int step) = 0;
    virtual void EnableCancel(bool on) = 0;
    // Restarts timer 1 so that its next refresh is a full second away.
    virtual void RestartUpdateTimer() = 0;
    // Stops timer 2 for good (Cancel is never enabled again).
    virtual void KillCancelTimer() = 0;
    // A localised message box (string id, MessageBox style) shown for the job.
    virtual int Ask(uint32_t id, uint32_t style) = 0;
    // Called after every step has been shown.
    virtual void OnStep(int /*step*/) {}
};

class CProgress {
public:
    using Clock = std::function<uint64_t()>; // milliseconds
    explicit CProgress(CProgressView& view, Clock clock = SteadyClock());

    // The job's side.
    void SetStepText(uint32_t id);
    void SetSteps(int total);
    void Step(int step);
    bool Cancelled() const { return cancelled_.load(); }
    bool CommitPhase() const { return commit_.load(); }
    void EnterCommitPhase();
    int Ask(uint32_t id, uint32_t style) { return view_.Ask(id, style); }

    // The window's side: the Cancel button, Esc or closing the window.
    // Returns false when ignored (commit phase, or already cancelled).
    bool Cancel();
    // Refreshes the percentage and the estimate; true when a text changed.
    bool UpdateTexts();

    // The texts UpdateTexts would show, for a given state (a pure function,
    // so that it can be checked as a table).
    static std::u16string PercentText(int first, int total, int current);
    static std::u16string TimeLeftText(int first, int total, int current, uint64_t elapsed_ms);

    static Clock SteadyClock();

private:
    CProgressView& view_;
    Clock clock_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> commit_{false};
    std::mutex mutex_; // the texts and the cancel / commit transition
    uint64_t start_ = 0;
    int first_ = 0;
    int total_ = 100;
    int current_ = 0;
    std::u16string percent_;
    std::u16string time_left_;
};

// The back end without windows: serves the calls on the job's thread and
// records texts and buttons. Message boxes go to the prompt stand-in (so the
// scripted back end answers them by number); the script may also press
// Cancel at a step or after a time ("cancel 101 step N", "cancel 101 ms N").
class CHeadlessProgressView : public CProgressView {
public:
    explicit CHeadlessProgressView(bool visible = true);
    void Attach(CProgress* progress) { progress_ = progress; }

    void SetText(int control, const std::u16string& text) override;
    void SetRange(int total) override { range_ = total; }
    void SetPos(int step) override { steps_.push_back(step); }
    void EnableCancel(bool on) override { cancel_enabled_ = on; }
    void RestartUpdateTimer() override {}
    void KillCancelTimer() override {}
    int Ask(uint32_t id, uint32_t style) override;
    void OnStep(int step) override;

    struct TextSet {
        int control;
        std::u16string text;
    };
    const std::vector<TextSet>& texts() const { return texts_; }
    const std::vector<int>& steps() const { return steps_; }
    int range() const { return range_; }
    bool cancel_enabled() const { return cancel_enabled_; }
    std::u16string LastText(int control) const;

private:
    CProgress* progress_ = nullptr;
    bool visible_;
    std::vector<TextSet> texts_;
    std::vector<int> steps_;
    int range_ = 0;
    bool cancel_enabled_ = false;
    int cancel_step_ = -1;
    int cancel_ms_ = -1;
    uint64_t started_;
};

} // namespace yarnstok
