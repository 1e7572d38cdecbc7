/*
 * Turns a job's steps into a percentage and a time estimate for a progress view, and settles
 * whether a Cancel still counts. The job calls SetSteps, then Step; UpdateTexts works out the
 * texts under mutex_ and sends on only those that changed. The view is called after the lock is
 * released because it may call back: the headless view's OnStep calls Cancel, which takes the same
 * non-recursive mutex.
 */
#include "IFDLL/progress.h"

#include <chrono>
#include <cstdio>

#include "IFDLL/lang_string.h"
#include "IFDLL/utf16.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

// String id (one of the library's own "%d" formats) with one number, in
// the thread's language.
std::u16string FormatNumber(uint32_t id, long long value) {
    const std::string format = Utf16ToUtf8(LoadLangString(id));
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), int(value));
    return Utf8ToUtf16(text);
}

} // namespace

CProgress::Clock CProgress::SteadyClock() {
    return [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    };
}

CProgress::CProgress(CProgressView& view, Clock clock) : view_(view), clock_(std::move(clock)) {}

void CProgress::SetStepText(uint32_t id) {
    view_.SetText(kProgressStepText, LoadLangString(id));
}

void CProgress::SetSteps(int total) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        start_ = clock_();
        first_ = 0;
        total_ = total;
        current_ = 0;
    }
    view_.SetRange(total);
}

void CProgress::Step(int step) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = step;
    }
    UpdateTexts();
    view_.SetPos(step);
    view_.OnStep(step);
}

// An empty range gives 0 instead of a division by zero. The result is rounded down: 3 steps of 8
// give 300 / 8 = 37.
std::u16string CProgress::PercentText(int first, int total, int current) {
    if (total <= first)
        return FormatNumber(10, 0);
    return FormatNumber(10, (long long)(current - first) * 100 / (total - first));
}

// Applies the average time per step so far to the steps left. With 4 of 10 steps done in 5000 ms,
// 6 * 5000 / 4 = 7500 ms, rounded up to 8 seconds. Before the first step is done there is no
// average, so the text is empty.
std::u16string CProgress::TimeLeftText(int first, int total, int current, uint64_t elapsed_ms) {
    if (current <= first)
        return u"";
    const long long remaining =
        (long long)(total - current) * (long long)elapsed_ms / (current - first);
    return FormatNumber(11, (remaining + 999) / 1000);
}

bool CProgress::UpdateTexts() {
    bool changed = false;
    std::u16string percent, time_left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        percent = PercentText(first_, total_, current_);
        if (percent != percent_) {
            percent_ = percent;
            changed = true;
        } else {
            // An emptied local string marks a text that need not be sent to the view below.
            percent.clear();
        }
        if (current_ > first_) {
            time_left = TimeLeftText(first_, total_, current_, clock_() - start_);
            if (time_left != time_left_) {
                time_left_ = time_left;
                changed = true;
            } else {
                time_left.clear();
            }
        }
    }
    if (!percent.empty())
        view_.SetText(kProgressPercent, percent);
    if (!time_left.empty())
        view_.SetText(kProgressTimeLeft, time_left);
    if (changed)
        view_.RestartUpdateTimer();
    return changed;
}

// Shares mutex_ with Cancel, so one comes wholly before the other. A Cancel accepted earlier is
// erased here, so the job must look at Cancelled() before this call. Nothing sets commit_ back to
// false.
void CProgress::EnterCommitPhase() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commit_ = true;
        cancelled_ = false;
    }
    view_.EnableCancel(false);
    view_.KillCancelTimer();
}

bool CProgress::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (commit_ || cancelled_)
            return false;
        cancelled_ = true;
    }
    view_.SetText(kProgressStepText, LoadLangString(kCancelingStringId));
    view_.EnableCancel(false);
    return true;
}

// The time for a scripted Cancel counts from this construction, not from SetSteps.
CHeadlessProgressView::CHeadlessProgressView(bool visible)
    : visible_(visible), started_(CProgress::SteadyClock()()) {
    const kv::ui::ScriptedCancel c = kv::ui::ScriptedCancelOf(kProgressDialogId);
    cancel_step_ = c.step;
    cancel_ms_ = c.ms;
    kv::ui::LogScriptedDialog(kProgressDialogId, visible_ ? "open" : "open hidden");
}

void CHeadlessProgressView::SetText(int control, const std::u16string& text) {
    texts_.push_back({control, text});
    kv::ui::LogScriptedDialog(kProgressDialogId,
                              "text " + std::to_string(control) + " " + Utf16ToUtf8(text));
}

std::u16string CHeadlessProgressView::LastText(int control) const {
    for (auto it = texts_.rbegin(); it != texts_.rend(); ++it)
        if (it->control == control)
            return it->text;
    return u"";
}

int CHeadlessProgressView::Ask(uint32_t id, uint32_t style) {
    return LangMessageBox(id, style);
}

void CHeadlessProgressView::OnStep(int step) {
    kv::ui::LogScriptedDialog(kProgressDialogId,
                              "step " + std::to_string(step) + "/" + std::to_string(range_));
    if (progress_ == nullptr)
        return;
    // A negative value means no trigger. The test is >= so that a skipped step still counts: set
    // for 3, it fires when step 2 is followed by 5. The time is looked at only when a step
    // arrives.
    const bool at_step = cancel_step_ >= 0 && step >= cancel_step_;
    const bool at_time =
        cancel_ms_ >= 0 && CProgress::SteadyClock()() - started_ >= uint64_t(cancel_ms_);
    if (at_step || at_time) {
        // Both triggers are cleared first, so the script presses Cancel once, even if that press
        // is ignored.
        cancel_step_ = cancel_ms_ = -1;
        kv::ui::LogScriptedDialog(kProgressDialogId,
                                  progress_->Cancel() ? "cancel" : "cancel ignored");
    }
}

} // namespace yarnstok
