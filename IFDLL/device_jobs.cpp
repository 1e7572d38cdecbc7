/*
 * Carries out status, passcode check, read and update requests for the device's address book. An
 * export body checks its arguments, fills a DeviceJobParam and hands it to RunFrame, which runs a
 * job function through the CDeviceUi and returns the result_code the job stored. Each job builds
 * one CJob; Check, Step and WithRetry leave its body by throwing JobEnd, and Run catches that and
 * closes the connection. Sessions keep one order: Initialize, Lock, work, Unlock, Dispose. An
 * update compares the device with the baseline before it deletes or writes, then reads all five
 * kinds back into the result.
 */
#include "IFDLL/device_jobs.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "IFDLL/dev_ctrl.h"
#include "IFDLL/dump_log.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/utf16.h"
#include "platform/registry/registry.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr const char* kSettingsKey = "Software\\Kelo Vekar\\Yarnstok";
constexpr uint32_t kDefaultCommitBusyTimeoutS = 60;

// Thrown inside a job to end it with a result; caught by its frame.
struct JobEnd {
    uint32_t result;
};

// Ends the job on a nonzero result, so call it only inside a body given to CJob::Run, where the
// JobEnd is caught. GetStatus does not go through it because its good answer is itself nonzero.
void Check(uint32_t result) {
    if (result != 0)
        throw JobEnd{result};
}

// One job's connection, steps and retries.
class CJob {
public:
    // steps has to match the Step and StepOn calls on the job's full path, because the total is
    // fixed here; a step added to a job needs its count raised as well.
    CJob(CProgress& dlg, DeviceJobParam& param, const char* name, uint32_t step_text, int steps)
        : dlg_(dlg), param_(param), name_(name) {
        DumpLog().Info(CDumpLog::kDevice, "  %s: Start\n", name_);
        dlg_.SetStepText(step_text);
        dlg_.SetSteps(steps);
        total_ = steps;
    }

    // Runs body; stores its result or the one that ended it. The device is
    // released before the End line, so the log shows it released.
    template <class Body> void Run(uint32_t success, Body&& body) {
        uint32_t result = ABIF_ERR_FAILED;
        // No exception from body gets past these handlers, so the Close below is reached whether
        // the job returned, was ended by JobEnd or ran out of memory.
        try {
            result = body();
        } catch (const JobEnd& end) {
            result = end.result;
        } catch (const std::bad_alloc&) {
            result = ABIF_ERR_NO_MEMORY;
        } catch (...) {
            result = ABIF_ERR_FAILED;
        }
        dev_.Close();
        param_.result_code = result;
        // success only chooses how the End line is logged. For the status job it is
        // ABIF_DEVICE_STATUS_BASE | 1, so another status is logged as an error yet still stored
        // and returned.
        DumpLog().Result(result == success, CDumpLog::kDevice, "  %s: End(0x%x)\n", name_,
                         unsigned(result));
    }

    // A step that Cancel may end after: the flag is looked at first.
    void Step() {
        // The throw comes before the counter moves, so a cancelled job makes no further device
        // calls from its body; Run's Close does the unlocking.
        if (dlg_.Cancelled())
            throw JobEnd{ABIF_ERR_CANCELLED};
        dlg_.Step(++step_);
    }
    // A step that is never interrupted (Unlock, Dispose, the read-back), or
    // one whose look at the flag NeedToRetry made.
    void StepOn() { dlg_.Step(++step_); }
    void StepToEnd() { dlg_.Step(step_ = total_); }

    // Repeats call while NeedToRetry asks for it; ends the job when it says so.
    template <class Call> void WithRetry(Call&& call) {
        // Unset until the first busy answer that may be retried, so the time spent in the first
        // call does not count against the wait. Each WithRetry call gets a deadline of its own.
        std::optional<std::chrono::steady_clock::time_point> deadline;
        for (;;) {
            const uint32_t result = call();
            // The flags are read after the call returns, so a Cancel that arrives while the call
            // is running still counts, even if the call succeeded.
            const RetryDecision d = DecideRetry(result, dlg_.Cancelled(), dlg_.CommitPhase());
            if (d.log != nullptr) {
                DumpLog().Result(d.outcome != RetryOutcome::kEnd, CDumpLog::kDevice, "%s", d.log);
            }
            if (d.outcome == RetryOutcome::kContinue)
                return;
            if (d.outcome == RetryOutcome::kEnd)
                throw JobEnd{d.result};
            const auto now = std::chrono::steady_clock::now();
            if (!deadline)
                deadline = now + std::chrono::milliseconds(CommitBusyTimeoutMs());
            // With the default of 60 s and a pause of 200 ms this allows at most about 300
            // retries. A timeout of 0 makes the deadline equal to now, so the first busy answer
            // ends the job.
            if (now >= *deadline) {
                // Cancel is disabled here: an unbounded wait would freeze the
                // caller for as long as the device stays busy.
                DumpLog().Error(CDumpLog::kDevice,
                                "  NeedToRetry: the device stayed busy; its address book may be "
                                "partly updated\n");
                throw JobEnd{ABIF_ERR_DEVICE_BUSY};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryIntervalMs));
        }
    }

    CDevCtrl& dev() { return dev_; }
    CProgress& dlg() { return dlg_; }

    // Lock kind and the passcode that goes into the packets.
    uint16_t lock = 0;
    // Stays kNoPasscode unless the job parses a text into it.
    uint16_t passcode = kNoPasscode;
    // An unlocked device gets 0 in its packets whatever the caller typed, which keeps the 0xFFFF
    // marker out of them in that case. lock must have been filled by CheckPasswordLock before this
    // is used.
    uint16_t PacketPasscode() const { return lock != 0 ? passcode : 0; }

private:
    CProgress& dlg_;
    DeviceJobParam& param_;
    const char* name_;
    CDevCtrl dev_;
    int step_ = 0;
    int total_ = 0;
};

// Common opening of the jobs; it accounts for two steps. Initialize is not retried: a failure
// there ends the job at once.
void OpenAndLock(CJob& job, const DeviceJobParam& p) {
    Check(job.dev().Initialize(p.device));
    job.Step();
    // No job has entered the commit phase yet at this point, so a busy device ends the job here
    // instead of being waited for. WithRetry has also looked at Cancel, which is why StepOn
    // follows and not Step.
    job.WithRetry([&] { return job.dev().Lock(); });
    job.StepOn();
}

// Common ending of a successful job, also two steps. It reports a failing Unlock or Dispose as the
// job's result, whereas the Close in Run drops such results.
void UnlockAndDispose(CJob& job) {
    Check(job.dev().Unlock());
    job.StepOn();
    Check(job.dev().Dispose());
    job.StepOn();
}

// The kinds an update compares and writes, in their order.
struct KindOps {
    uint32_t bit;
    uint32_t (CDevCtrl::*read)(const PabSpec&, CAbifData&, uint16_t, uint16_t);
    // Null for a kind that is written without a delete before it; callers must test it.
    uint32_t (CDevCtrl::*remove)(const CAbifData&, const PabSpec&, uint16_t, uint16_t);
    uint32_t (CDevCtrl::*write)(const CAbifData&, uint16_t, uint16_t);
};
// The order here is the order of reading, comparing, deleting and writing. A new kind also needs
// its bit in kDeviceKindBits and in the list in DeviceUpdateData, and one more step in the totals
// of the read and update jobs.
constexpr KindOps kKinds[] = {
    {ABIF_KIND_EMAIL, &CDevCtrl::ReadEMail, &CDevCtrl::DeleteEMail, &CDevCtrl::WriteEMail},
    {ABIF_KIND_FAX, &CDevCtrl::ReadFax, &CDevCtrl::DeleteFax, &CDevCtrl::WriteFax},
    {ABIF_KIND_SERVER, &CDevCtrl::ReadServerAddress, &CDevCtrl::DeleteServerAddress,
     &CDevCtrl::WriteServerAddress},
    {ABIF_KIND_EMAIL_SUBJECT, &CDevCtrl::ReadEMailSubject, nullptr, &CDevCtrl::WriteEMailSubject},
    {ABIF_KIND_EMAIL_BODY, &CDevCtrl::ReadEMailBody, nullptr, &CDevCtrl::WriteEMailBody},
};

// Runs one job behind the dialog: the common frame of every export body.
uint32_t RunFrame(CDeviceUi& ui, DeviceJobFunction job, DeviceJobParam& param) {
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::DoModal: Start\n");
    // The dialog's return value is only logged. The caller gets result_code, which starts as
    // ABIF_ERR_FAILED, so a dialog that never ran the job still reports a failure.
    const int rc = ui.RunJob(job, param, (param.flags & ABIF_DEVICE_SILENT) == 0);
    DumpLog().Result(rc == 1, CDumpLog::kDevice, "CProgressDlg::DoModal: End(%d)\n", rc);
    return param.result_code;
}

// An empty name becomes the default, copied into the caller's buffer.
std::u16string DeviceName(char16_t* device) {
    // The buffer must be writable and hold kDeviceNameBuffer units, since the default name is
    // written into it.
    if (device[0] == 0) {
        const size_t n =
            std::min(std::char_traits<char16_t>::length(kDefaultDeviceName), kDeviceNameBuffer - 1);
        std::copy_n(kDefaultDeviceName, n, device);
        device[n] = 0;
    }
    size_t n = 0;
    // Stops at 259 units even when no terminator was found, so the scan stays inside the buffer.
    while (n < kDeviceNameBuffer - 1 && device[n] != 0)
        ++n;
    return std::u16string(device, n);
}

// A null passcode becomes an empty text, which ParsePasscode turns into kNoPasscode.
std::u16string Text(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

// Examples: "0012" gives 12, " +7" gives 7 and "-0" gives 0, while "-5", "12 " and an empty text
// give kNoPasscode.
uint16_t ParsePasscode(std::u16string_view text) {
    size_t i = 0;
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < text.size() && blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const size_t digits = i;
    long value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i] - u'0');
        // Tested after each digit, so value never exceeds 99999 and cannot overflow however long
        // the text is. "12345" is refused at its fifth digit, but "00001" passes as 1.
        if (value > 9999)
            return kNoPasscode; // a 16-bit cut of a larger number is no passcode
        ++i;
    }
    if (i == digits || i != text.size())
        return kNoPasscode;
    if (negative && value != 0)
        return kNoPasscode;
    return uint16_t(value);
}

bool IsBusyResult(uint32_t result) {
    return result == 0x22000083u || result == 0x80070020u || result == 0x80210006u;
}

// Decides in the order success, other error, busy. Cancel wins over success and over busy, but a
// real error is reported as itself even when the user cancelled. Only a busy result in the commit
// phase without a Cancel leads to a retry.
RetryDecision DecideRetry(uint32_t result, bool cancelled, bool commit_phase) {
    if (result == 0) {
        if (cancelled)
            return {RetryOutcome::kEnd, ABIF_ERR_CANCELLED, "  NeedToRetry: Cancel(Success)\n"};
        return {RetryOutcome::kContinue, 0, nullptr};
    }
    if (!IsBusyResult(result))
        return {RetryOutcome::kEnd, result, "  NeedToRetry: Error\n"};
    if (cancelled)
        return {RetryOutcome::kEnd, ABIF_ERR_CANCELLED, "  NeedToRetry: Cancel(Busy)\n"};
    if (commit_phase)
        return {RetryOutcome::kRetry, result, "  NeedToRetry: Retry\n"};
    // Before the commit phase busy is final: 0x22000083 becomes ABIF_ERR_DEVICE_IN_USE and the
    // other two busy results become ABIF_ERR_DEVICE_BUSY.
    return {RetryOutcome::kEnd,
            result == 0x22000083u ? ABIF_ERR_DEVICE_IN_USE : ABIF_ERR_DEVICE_BUSY,
            "  NeedToRetry: Error(busy)\n"};
}

uint32_t CommitBusyTimeoutMs() {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::current_user, kSettingsKey, key) == 0) {
        // Capped at a day before the multiplication: 86400 s gives 86,400,000 ms, which fits in 32
        // bits. A missing key or value leaves the default of 60,000 ms.
        if (const auto v = key.query_dword("CommitBusyTimeout"))
            return uint32_t(std::min<uint64_t>(*v, 24 * 3600) * 1000);
    }
    return kDefaultCommitBusyTimeoutS * 1000;
}

void ThreadFunc_GetStatus(CProgress& dlg, DeviceJobParam& p) {
    CJob job(dlg, p, "ThreadFunc_GetStatus", 5, 5);
    job.Run(ABIF_DEVICE_STATUS_BASE | 1, [&]() -> uint32_t {
        OpenAndLock(job, p);
        // Kept until the device is released; if unlocking or disposing fails, that error replaces
        // the status.
        const uint32_t status = job.dev().GetStatus();
        job.Step();
        UnlockAndDispose(job);
        return status;
    });
}

void ThreadFunc_CertificationPassword(CProgress& dlg, DeviceJobParam& p) {
    CJob job(dlg, p, "ThreadFunc_CertificationPassword", 6, 6);
    job.passcode = ParsePasscode(p.passcode);
    job.Run(0, [&]() -> uint32_t {
        OpenAndLock(job, p);
        Check(job.dev().CheckPasswordLock((p.flags & ABIF_PASSCODE_PANEL_LOCK) != 0, job.lock));
        // Without a usable number the job only finds out whether a lock applies: 0 means none,
        // ABIF_ERR_PASSCODE means a passcode is needed. DeviceCertificationPassword relies on this
        // for its lock probe. The early return leaves unlocking to Run.
        if (job.passcode == kNoPasscode) {
            job.StepToEnd();
            return job.lock != 0 ? ABIF_ERR_PASSCODE : 0;
        }
        job.Step();
        Check(job.dev().CheckPassword(job.PacketPasscode(), job.lock));
        job.Step();
        UnlockAndDispose(job);
        return 0;
    });
}

void ThreadFunc_ReadData(CProgress& dlg, DeviceJobParam& p) {
    CJob job(dlg, p, "ThreadFunc_ReadData", 7, 11);
    job.passcode = ParsePasscode(p.passcode);
    // Emptied before the device is opened, so after an early failure the caller's container is
    // empty, and after a later one it holds the kinds read so far.
    p.result->RemoveAll();
    job.Run(0, [&]() -> uint32_t {
        OpenAndLock(job, p);
        Check(job.dev().CheckPasswordLock((p.flags & ABIF_PASSCODE_PANEL_LOCK) != 0, job.lock));
        job.Step();
        PabSpec spec;
        Check(job.dev().ReadSpec(job.PacketPasscode(), job.lock, spec));
        job.Step();
        for (const KindOps& k : kKinds) {
            Check((job.dev().*k.read)(spec, *p.result, job.PacketPasscode(), job.lock));
            job.Step();
        }
        UnlockAndDispose(job);
        return 0;
    });
}

void ThreadFunc_UpdateData(CProgress& dlg, DeviceJobParam& p) {
    int changed = 0;
    for (const KindOps& k : kKinds)
        changed += (p.flags & int32_t(k.bit)) != 0;
    // Eleven fixed steps: two to open, one for the lock check, one for the spec, five for the
    // read-back and two to close. Each changed kind adds one read and one write, so a change to
    // faxes alone makes 13.
    CJob job(dlg, p, "ThreadFunc_UpdateData", 8, 11 + 2 * changed);
    job.passcode = ParsePasscode(p.passcode);
    job.Run(0, [&]() -> uint32_t {
        auto is_changed = [&](const KindOps& k) { return (p.flags & int32_t(k.bit)) != 0; };
        OpenAndLock(job, p);
        Check(job.dev().CheckPasswordLock((p.flags & ABIF_PASSCODE_PANEL_LOCK) != 0, job.lock));
        job.Step();
        PabSpec spec;
        Check(job.dev().ReadSpec(job.PacketPasscode(), job.lock, spec));
        job.Step();

        // Only the changed kinds are read first, to see whether the device still matches the
        // baseline. A job that ends before the read-back leaves just these in the result.
        p.result->RemoveAll();
        for (const KindOps& k : kKinds) {
            if (!is_changed(k))
                continue;
            Check((job.dev().*k.read)(spec, *p.result, job.PacketPasscode(), job.lock));
            job.Step();
        }

        bool device_changed = false;
        for (const KindOps& k : kKinds)
            if (is_changed(k) && !p.baseline->IsEqual(*p.result, k.bit))
                device_changed = true;
        if (device_changed) {
            // ASK takes precedence over KEEP_CHANGED. With neither flag set, the device's own
            // changes are overwritten without a question.
            if (p.flags & ABIF_UPDATE_ASK) {
                if (job.dlg().Ask(4, kv::ui::MB_OKCANCEL) != kv::ui::IDOK)
                    return ABIF_ERR_CANCELLED;
            } else if (p.flags & ABIF_UPDATE_KEEP_CHANGED) {
                return ABIF_ERR_CANCELLED;
            }
        }
        // Last look at Cancel before the first delete or write; until here the device's address
        // book is unchanged.
        if (job.dlg().Cancelled())
            return ABIF_ERR_CANCELLED;

        for (const KindOps& k : kKinds) {
            if (!is_changed(k))
                continue;
            if (k.remove != nullptr) {
                job.WithRetry([&] {
                    return (job.dev().*k.remove)(*p.edited, spec, job.PacketPasscode(), job.lock);
                });
                // Once the old entries are gone the write has to follow, so a busy device is now
                // waited for instead of ending the job.
                job.dlg().EnterCommitPhase();
            }
            job.WithRetry(
                [&] { return (job.dev().*k.write)(*p.edited, job.PacketPasscode(), job.lock); });
            job.dlg().EnterCommitPhase();
            job.StepOn();
        }

        // Also needed when no kind was changed, because the loop above then never entered the
        // phase.
        job.dlg().EnterCommitPhase();
        // Reads append, so the kinds read for the comparison must go first or they would appear
        // twice.
        p.result->RemoveAll();
        for (const KindOps& k : kKinds) {
            Check((job.dev().*k.read)(spec, *p.result, job.PacketPasscode(), job.lock));
            job.StepOn();
        }
        UnlockAndDispose(job);
        return 0;
    });
}

int CDeviceUi::MessageBox(uint32_t id, uint32_t style) {
    return LangMessageBox(id, style);
}

// Runs the job to its end on the calling thread before returning. IDOK means only that nobody
// cancelled; a failed job returns it too, with its error in param.result_code.
int CHeadlessDeviceUi::RunJob(DeviceJobFunction job, DeviceJobParam& param, bool visible) {
    CHeadlessProgressView view(visible);
    CProgress dlg(view);
    view.Attach(&dlg);
    // Cancel is offered from the start: no window, no early clicks to guard.
    view.EnableCancel(true);
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::ThreadFunc: Start\n");
    job(dlg, param);
    DumpLog().Info(CDumpLog::kDevice, "CProgressDlg::ThreadFunc: End\n");
    return dlg.Cancelled() ? kv::ui::IDCANCEL : kv::ui::IDOK;
}

std::optional<std::u16string> CHeadlessDeviceUi::AskPasscode(bool panel_lock) {
    for (;;) {
        kv::ui::TextPrompt prompt;
        prompt.dialog_id = 103;
        prompt.text = Utf16ToUtf8(LoadLangString(PasscodePromptStringId(panel_lock)));
        const auto text = kv::ui::ShowTextPrompt(prompt);
        if (!text)
            return std::nullopt;
        // The edit control takes digits only, at most four.
        std::u16string entered;
        // Other characters are dropped and digits after the fourth are ignored: "12a345" becomes
        // "1234". A text that leaves fewer than four, such as "12", brings the message box and a
        // new prompt.
        for (char c : *text)
            if (c >= '0' && c <= '9' && entered.size() < 4)
                entered.push_back(char16_t(c));
        if (PasscodeTextAccepted(entered))
            return entered;
        MessageBox(kPasscodeLengthStringId, kv::ui::MB_OK);
    }
}

// Checks the length only; whether the text is a number is left to ParsePasscode.
bool PasscodeTextAccepted(std::u16string_view text) {
    return text.size() == 4;
}

uint32_t PasscodePromptStringId(bool panel_lock) {
    return panel_lock ? 14 : 15;
}

uint32_t DeviceGetStatus(CDeviceUi& ui, char16_t* device, int32_t flags) {
    if (device == nullptr)
        return ABIF_ERR_NULL_ARGUMENT;
    DeviceJobParam p;
    p.device = DeviceName(device);
    p.flags = flags;
    return RunFrame(ui, ThreadFunc_GetStatus, p);
}

// Tries the given passcode first, then finds out whether a lock applies at all, and only then asks
// the user. Each attempt is a complete job with its own connection.
uint32_t DeviceCertificationPassword(CDeviceUi& ui, char16_t* device, int32_t flags,
                                     char16_t* passcode) {
    if (device == nullptr)
        return ABIF_ERR_NULL_ARGUMENT;
    if (passcode == nullptr && (flags & (ABIF_PASSCODE_TRY_GIVEN | ABIF_PASSCODE_PROMPT)))
        return ABIF_ERR_NULL_ARGUMENT;
    // Comes before the flag test, so an empty name is replaced by the default even when no check
    // is requested.
    const std::u16string name = DeviceName(device);
    if (!(flags & ABIF_PASSCODE_CHECK))
        return 0;
    auto run = [&](const std::u16string& text) {
        DeviceJobParam p;
        p.device = name;
        p.flags = flags;
        p.passcode = text;
        return RunFrame(ui, ThreadFunc_CertificationPassword, p);
    };
    bool tried = false;
    if ((flags & ABIF_PASSCODE_TRY_GIVEN) && passcode[0] != 0) {
        std::u16string given;
        for (size_t i = 0; i < kPasscodeBuffer - 1 && passcode[i] != 0; ++i)
            given.push_back(passcode[i]);
        tried = true;
        const uint32_t r = run(given);
        // Only a refused passcode goes on to the prompt; success and other errors are final.
        if (r != ABIF_ERR_PASSCODE)
            return r;
    }
    // Without the prompt flag, a refused passcode is an error, while having had none to try counts
    // as success without contacting the device.
    if (!(flags & ABIF_PASSCODE_PROMPT))
        return tried ? ABIF_ERR_PASSCODE : 0;
    // The probe text is not a number, so the job stops after the lock check. A result of 0 means
    // no lock applies, and the user is not asked.
    const uint32_t probe = run(kLockProbe);
    if (probe != ABIF_ERR_PASSCODE)
        return probe;
    const bool panel = (flags & ABIF_PASSCODE_PANEL_LOCK) != 0;
    const int tries = (flags & ABIF_PASSCODE_THREE_TRIES) ? 3 : 1;
    for (int i = 0; i < tries; ++i) {
        const auto text = ui.AskPasscode(panel);
        if (!text)
            return ABIF_ERR_CANCELLED;
        const uint32_t r = run(*text);
        if (r == 0) {
            // The passcode goes back to the caller only after the device accepted it; the buffer
            // must hold five units, terminator included.
            const size_t n = std::min(text->size(), kPasscodeBuffer - 1);
            std::copy_n(text->data(), n, passcode);
            passcode[n] = 0;
            return 0;
        }
        if (r != ABIF_ERR_PASSCODE)
            return r;
        // Shown after every refused try, including the last one.
        ui.MessageBox(3, kv::ui::MB_OK | kv::ui::MB_ICONERROR);
    }
    return ABIF_ERR_PASSCODE;
}

uint32_t DeviceReadData(CDeviceUi& ui, char16_t* device, CAbifData& data, int32_t flags,
                        const char16_t* passcode) {
    if (device == nullptr)
        return ABIF_ERR_NULL_ARGUMENT;
    DeviceJobParam p;
    p.device = DeviceName(device);
    p.result = &data;
    p.flags = flags;
    p.passcode = Text(passcode);
    return RunFrame(ui, ThreadFunc_ReadData, p);
}

uint32_t DeviceUpdateData(CDeviceUi& ui, char16_t* device, const CAbifData& baseline,
                          const CAbifData& edited, CAbifData& result, int32_t flags,
                          const char16_t* passcode) {
    if (device == nullptr)
        return ABIF_ERR_NULL_ARGUMENT;
    // Separate copies taken before the job: the editor often passes one
    // container as baseline (or edited) and result, and the job empties
    // the result to read the device into it. A baseline that is the result
    // would then be compared with itself, and a device changed in an
    // edited kind overwritten without the question.
    const std::unique_ptr<CAbifData> base = baseline.MakeSnapshot();
    const std::unique_ptr<CAbifData> edit = edited.MakeSnapshot();
    DeviceJobParam p;
    p.device = DeviceName(device);
    p.baseline = &*base;
    p.edited = &*edit;
    p.result = &result;
    // Kind bits passed by the caller are discarded; the set to write comes from comparing baseline
    // with edited. If nothing differs, the job deletes and writes nothing but still reads the
    // whole book into result.
    p.flags = flags & ~kDeviceKindBits;
    for (uint32_t bit : {ABIF_KIND_EMAIL, ABIF_KIND_FAX, ABIF_KIND_SERVER, ABIF_KIND_EMAIL_SUBJECT,
                         ABIF_KIND_EMAIL_BODY})
        if (!base->IsEqual(*edit, bit))
            p.flags |= int32_t(bit);
    p.passcode = Text(passcode);
    return RunFrame(ui, ThreadFunc_UpdateData, p);
}

} // namespace yarnstok
