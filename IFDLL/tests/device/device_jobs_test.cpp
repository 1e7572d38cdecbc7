// The device jobs against the emulator, windowless: steps, results, retries,
// Cancel, passcodes, and that the device is always released.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "IFDLL/abif_records.h"
#include "IFDLL/device_jobs.h"
#include "IFDLL/lang_id.h"
#include "IFDLL/lang_string.h"
#include "platform/registry/registry.h"
#include "tests/support/device/device_fixture.h"

namespace {

using namespace yarnstok;
using kv::test::DeviceFixture;
using kv::test::Json;

// Runs every job windowless and records its steps, answers and boxes.
class RecordingUi : public CDeviceUi {
    // The job's questions come to this ui's MessageBox, to be recorded.
    class View : public CHeadlessProgressView {
    public:
        View(RecordingUi& ui, bool visible) : CHeadlessProgressView(visible), ui_(ui) {}
        // Passes the job's question on to RecordingUi::MessageBox, so the id lands in boxes and
        // the scripted answer goes back to the job as if the user had clicked.
        int Ask(uint32_t id, uint32_t style) override { return ui_.MessageBox(id, style); }

    private:
        RecordingUi& ui_;
    };

public:
    // Runs the job to its end on the calling thread, then copies what the view recorded, because
    // the view dies on return. steps, range and step_text therefore describe the last job run,
    // while boxes keeps growing until a test clears it. Returns 2 after a cancel and 1 otherwise.
    int RunJob(DeviceJobFunction job, DeviceJobParam& param, bool visible) override {
        View view(*this, visible);
        CProgress dlg(view);
        view.Attach(&dlg);
        job(dlg, param);
        steps = view.steps();
        range = view.range();
        step_text = view.texts().empty() ? u"" : view.texts().front().text;
        return dlg.Cancelled() ? 2 : 1;
    }
    // Hands out the scripted passcodes in order. An empty queue gives nullopt, which plays a
    // dismissed prompt: PasscodePrompts expects ABIF_ERR_CANCELLED from it.
    std::optional<std::u16string> AskPasscode(bool) override {
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    int MessageBox(uint32_t id, uint32_t) override {
        boxes.push_back(id);
        return answer;
    }
    int answer = 1; // OK
    std::vector<int> steps;
    int range = 0;
    std::u16string step_text;
    std::deque<std::u16string> answers;
    std::vector<uint32_t> boxes;
};

class DeviceJobs : public DeviceFixture {
protected:
    // A writable array rather than a literal, since the name is a buffer that a call may fill: an
    // empty name comes back as kDefaultDeviceName.
    char16_t name_[kDeviceNameBuffer] = u"ZT Pelvorant M5570 QD Scanner";
    RecordingUi ui_;
    // Run after failures as well as successes. The holder must be null and calls 1 and 2 must have
    // been made equally often, so a job that leaves early with one of the pair missing fails here
    // even if its result code was right.
    void ExpectReleased() {
        const Json s = State();
        EXPECT_TRUE(s["holder"].is_null()) << s["holder"].dump();
        EXPECT_EQ(Calls("1"), Calls("2"));
    }
};

TEST(DeviceJobRules, PasscodeTexts) {
    // Leading zeros, a leading space and a plus sign are accepted. A trailing space, a minus sign,
    // a letter or a lone plus refuses the whole text instead of giving the digits read so far:
    // "12a4" is not 12. 70000 does not fit uint16_t, whose top is 65535; cut to 16 bits it would
    // pass as 4464.
    const struct {
        std::u16string text;
        uint16_t value;
    } cases[] = {
        {u"0042", 42},          {u" +42", 42},           {u"9999", 9999},      {u"0", 0},
        {u"12a4", kNoPasscode}, {u"70000", kNoPasscode}, {u"-1", kNoPasscode}, {u"", kNoPasscode},
        {u"????", kNoPasscode}, {u"42 ", kNoPasscode},   {u"+", kNoPasscode}};
    for (const auto& c : cases)
        EXPECT_EQ(ParsePasscode(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(ParsePasscode(kLockProbe), kNoPasscode);
}

TEST(DeviceJobRules, NeedToRetryTable) {
    // The rows show which condition wins. A passcode error stays itself even when cancelled. A
    // cancel comes before success and busy, so 0x22000083 with cancelled and commit set ends as
    // ABIF_ERR_CANCELLED. With no cancel, 0x80070020 and 0x80210006 are retried in the commit
    // phase and become ABIF_ERR_DEVICE_BUSY outside it. Code 0x22019001 ends the job unchanged,
    // even in the commit phase.
    const struct {
        uint32_t result;
        bool cancelled, commit;
        RetryOutcome outcome;
        uint32_t end;
    } cases[] = {
        {0, false, false, RetryOutcome::kContinue, 0},
        {0, false, true, RetryOutcome::kContinue, 0},
        {0, true, false, RetryOutcome::kEnd, ABIF_ERR_CANCELLED},
        {0x22000083, true, true, RetryOutcome::kEnd, ABIF_ERR_CANCELLED},
        {0x80070020, false, true, RetryOutcome::kRetry, 0x80070020},
        {0x80210006, false, true, RetryOutcome::kRetry, 0x80210006},
        {0x22000083, false, false, RetryOutcome::kEnd, ABIF_ERR_DEVICE_IN_USE},
        {0x80070020, false, false, RetryOutcome::kEnd, ABIF_ERR_DEVICE_BUSY},
        {0x80210006, false, false, RetryOutcome::kEnd, ABIF_ERR_DEVICE_BUSY},
        {0x22019001, false, true, RetryOutcome::kEnd, 0x22019001},
        {ABIF_ERR_PASSCODE, true, false, RetryOutcome::kEnd, ABIF_ERR_PASSCODE},
    };
    for (const auto& c : cases) {
        const RetryDecision d = DecideRetry(c.result, c.cancelled, c.commit);
        EXPECT_EQ(d.outcome, c.outcome) << std::hex << c.result;
        // The result is compared only for kEnd, so the last column of the continue and retry rows
        // is not checked.
        if (d.outcome == RetryOutcome::kEnd) {
            EXPECT_EQ(d.result, c.end) << std::hex << c.result;
        }
    }
}

TEST(DeviceJobRules, UpdateTextsTable) {
    CLangId::Set(1033);
    // The estimate scales the elapsed time by the steps left. At 2 of 4 after 3000 ms, 3000 * 2 /
    // 2 gives 3 seconds; at 10 of 11 after 10 ms one millisecond is left, shown as 1 second, not
    // 0. At position 0 there is no pace to scale from, so the text is empty.
    EXPECT_EQ(CProgress::TimeLeftText(0, 11, 10, 10), u"Estimated time to complete: 1 seconds");
    EXPECT_EQ(CProgress::TimeLeftText(0, 11, 0, 5000), u"");
    EXPECT_EQ(CProgress::PercentText(0, 11, 3), u"27%");
    EXPECT_EQ(CProgress::PercentText(0, 5, 5), u"100%");
    EXPECT_EQ(CProgress::TimeLeftText(0, 4, 2, 3000), u"Estimated time to complete: 3 seconds");
    CLangId::Set(0);
}

TEST_F(DeviceJobs, StatusOfAReadyDeviceAndTheName) {
    EXPECT_EQ(DeviceGetStatus(ui_, name_, 0), ABIF_DEVICE_STATUS_BASE | 1);
    EXPECT_EQ(ui_.steps, (std::vector<int>{1, 2, 3, 4, 5}));
    // An empty name picks the default device, and the call writes that name back into the caller's
    // buffer.
    char16_t empty[kDeviceNameBuffer] = u"";
    EXPECT_EQ(DeviceGetStatus(ui_, empty, 0), ABIF_DEVICE_STATUS_BASE | 1);
    EXPECT_EQ(std::u16string(empty), kDefaultDeviceName);
    EXPECT_EQ(DeviceGetStatus(ui_, nullptr, 0), ABIF_ERR_NULL_ARGUMENT);
    ExpectReleased();
}

TEST_F(DeviceJobs, BusyAtLockEndsAtOnce) {
    const struct {
        const char* ret;
        uint32_t result;
    } cases[] = {{"0x22000083", ABIF_ERR_DEVICE_IN_USE},
                 {"0x80070020", ABIF_ERR_DEVICE_BUSY},
                 {"0x80210006", ABIF_ERR_DEVICE_BUSY}};
    for (const auto& c : cases) {
        Kvdevice({"reset"});
        // The fault is set for five calls but the job must make only one: a retry would show as a
        // second call 8 instead of passing unnoticed.
        Inject({{"code", 8}, {"return", c.ret}, {"times", 5}});
        CAbifData data;
        EXPECT_EQ(DeviceReadData(ui_, name_, data, 0, nullptr), c.result) << c.ret;
        EXPECT_EQ(Calls("8"), 1u) << c.ret;
        ExpectReleased();
    }
}

TEST_F(DeviceJobs, LockedReadNeedsThePasscode) {
    Seed({{"lock", "scanfax"}, {"passcode", 42}});
    CAbifData data;
    EXPECT_EQ(DeviceReadData(ui_, name_, data, 0, nullptr), ABIF_ERR_PASSCODE);
    EXPECT_EQ(DeviceReadData(ui_, name_, data, 0, u"12a4"), ABIF_ERR_PASSCODE);
    EXPECT_EQ(DeviceReadData(ui_, name_, data, 0, u"0042"), 0u);
    EXPECT_EQ(ui_.steps.size(), 11u);
    EXPECT_EQ(DeviceReadData(ui_, name_, data, 0, u" +42"), 0u);
    ExpectReleased();
}

TEST_F(DeviceJobs, TheWorkersTextsInTheCallersLanguage) {
    CLangId::Set(2052);
    CAbifData data;
    EXPECT_EQ(DeviceReadData(ui_, name_, data, 0, nullptr), 0u);
    EXPECT_EQ(ui_.step_text, u"正在读取...");
    CLangId::Set(0);
}

CAbifEMailData EMail(uint16_t number, std::u16string name, std::u16string address) {
    CAbifEMailData r{};
    SetField(&r, fields::email::number, number);
    SetField(&r, fields::email::name, name);
    SetField(&r, fields::email::address, address);
    return r;
}

TEST_F(DeviceJobs, UpdatesWriteOnlyWhatChanged) {
    Seed({{"book", {{"email", {{{"number", 1}, {"name", "Al"}, {"address", "al@x.org"}}}}}}});
    CAbifData baseline;
    ASSERT_EQ(DeviceReadData(ui_, name_, baseline, 0, nullptr), 0u);
    CAbifData result;
    // Passing baseline as edited too means no edit: no e-mail is written or deleted, yet result is
    // still filled with the device's book.
    EXPECT_EQ(DeviceUpdateData(ui_, name_, baseline, baseline, result, 0, nullptr), 0u);
    EXPECT_EQ(ui_.steps.size(), 11u);
    EXPECT_EQ(Writes("email") + Deletes("email"), 0u);
    EXPECT_TRUE(result.IsEqual(baseline, kDeviceKindBits));

    CAbifData edited;
    // Starts from a copy so that e-mail is the only difference: entry 1 goes and entry 2 comes,
    // which calls for one delete and one write.
    edited.AppendAll(baseline);
    edited.EMail().RemoveAll();
    CAbifEMailData r = EMail(2, u"Bo", u"bo@x.org");
    edited.EMail().Add(1, &r);
    // The device changed only in fax meanwhile: no question, fax not written.
    Seed({{"book",
           {{"email", {{{"number", 1}, {"name", "Al"}, {"address", "al@x.org"}}}},
            {"fax", {{{"number", 3}, {"name", "F"}, {"fax", "123"}}}}}}});
    Kvdevice({"reset"});
    EXPECT_EQ(DeviceUpdateData(ui_, name_, baseline, edited, result, ABIF_UPDATE_ASK, nullptr), 0u);
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_EQ(ui_.steps.size(), 13u);
    EXPECT_EQ(Writes("email"), 1u);
    EXPECT_EQ(Deletes("email"), 1u);
    EXPECT_EQ(Writes("fax"), 0u);
    EXPECT_TRUE(result.IsEqual(edited, ABIF_KIND_EMAIL));
    // The fax entry is in neither baseline nor edited. It reaches result from the device, so the
    // caller's book takes in the change made meanwhile.
    EXPECT_EQ(result.Fax().GetCount(), 1);
    ExpectReleased();
}

// The device changed in e-mail since the baseline was read, and the user
// edited e-mail too. The editor passes the book it read as both baseline
// and result (or distinct containers): either way the device's change is
// seen, and nothing is written unless the user says so.
TEST_F(DeviceJobs, ADeviceChangedInAnEditedKind) {
    const Json before = {{"book", {{"email", Json::array()}}}};
    const Json changed = {
        {"book", {{"email", {{{"number", 5}, {"name", "Cy"}, {"address", "c@x.org"}}}}}}};
    CAbifEMailData r = EMail(2, u"Bo", u"bo@x.org");
    // ABIF_UPDATE_ASK puts the question; answer 1 lets the write go ahead and 2 cancels.
    // ABIF_UPDATE_KEEP_CHANGED alone cancels without a box, even with answer set to 1, and with
    // both flags the question is still put. same_container must make no difference to the outcome.
    const struct {
        int32_t flags;
        int answer;
        bool same_container;
        uint32_t result;
        bool asks;
    } cases[] = {{ABIF_UPDATE_ASK, 2, false, ABIF_ERR_CANCELLED, true},
                 {ABIF_UPDATE_ASK, 2, true, ABIF_ERR_CANCELLED, true},
                 {ABIF_UPDATE_KEEP_CHANGED, 1, false, ABIF_ERR_CANCELLED, false},
                 {ABIF_UPDATE_KEEP_CHANGED, 1, true, ABIF_ERR_CANCELLED, false},
                 {ABIF_UPDATE_ASK | ABIF_UPDATE_KEEP_CHANGED, 2, true, ABIF_ERR_CANCELLED, true},
                 {ABIF_UPDATE_ASK, 1, true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " answer "
                                        << c.answer << " same " << c.same_container);
        Seed(before);
        CAbifData baseline, edited, separate;
        ASSERT_EQ(DeviceReadData(ui_, name_, baseline, 0, nullptr), 0u);
        // In canonical order, as the editor keeps its book.
        baseline.Validate();
        edited.AppendAll(baseline);
        edited.EMail().Add(1, &r);
        // Changing the book after the read plays a second user: the device now holds entry 5, the
        // edited book entry 2, and the baseline neither.
        Seed(changed);
        Kvdevice({"reset"});
        ui_.boxes.clear();
        ui_.answer = c.answer;
        // When result is also baseline, filling result before the comparison would overwrite the
        // old book and make the device look unchanged.
        CAbifData& result = c.same_container ? baseline : separate;
        EXPECT_EQ(DeviceUpdateData(ui_, name_, baseline, edited, result, c.flags, nullptr),
                  c.result);
        EXPECT_EQ(ui_.boxes, c.asks ? std::vector<uint32_t>{4} : std::vector<uint32_t>{});
        if (c.result == 0) {
            EXPECT_EQ(Writes("email"), 1u);
            EXPECT_TRUE(result.IsEqual(edited, ABIF_KIND_EMAIL));
        } else {
            EXPECT_EQ(Writes("email") + Deletes("email"), 0u);
        }
        // Only e-mail was edited: nothing else is written.
        EXPECT_EQ(Writes("fax") + Writes("subject") + Writes("body") + Writes("server"), 0u);
        ExpectReleased();
    }
}

// Busy after the first delete (the commit phase): the write is retried
// 200 ms apart until it goes through; a device busy past the bound ends the
// job with the busy code, the device unlocked and disposed.
TEST_F(DeviceJobs, BusyInTheCommitPhaseIsWaitedForThenBounded) {
    CAbifData book, edited;
    CAbifEMailData r = EMail(2, u"Bo", u"bo@x.org");
    edited.EMail().Add(1, &r);
    // The fault hits three writes, so the fourth try goes through. Refused tries do not count in
    // Writes, which is 1 while fired is 3.
    Inject({{"code", 6}, {"kind", "write_email"}, {"return", "0x80070020"}, {"times", 3}});
    EXPECT_EQ(DeviceUpdateData(ui_, name_, book, edited, book, 0, nullptr), 0u);
    EXPECT_EQ(Writes("email"), 1u);
    EXPECT_EQ(book.EMail().GetCount(), 1);
    const Json s = State();
    EXPECT_EQ(s["faults"][0]["fired"], 3);
    ExpectReleased();

    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::current_user,
                                       "Software\\Kelo Vekar\\Yarnstok", key),
              0);
    // Sets the bound to the one second that the timing check below expects. ASSERT, since that
    // check means nothing if the value was not stored.
    ASSERT_EQ(key.set("CommitBusyTimeout", kv::registry::Value::dword(1)), 0);
    CAbifData edited2;
    CAbifEMailData r2 = EMail(3, u"Cy", u"c@x.org");
    edited2.EMail().Add(1, &r2);
    Kvdevice({"reset"});
    Inject({{"code", 6}, {"kind", "write_email"}, {"return", "0x80070020"}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DeviceUpdateData(ui_, name_, book, edited2, book, 0, nullptr), ABIF_ERR_DEVICE_BUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    // About five tries a second: the retries are spaced, not spun.
    const unsigned tries = State()["faults"][0].value("fired", 0u);
    // With 200 ms between tries, one second has room for a first try and five more, 6 in all. The
    // range leaves slack for a slow machine, while a loop without pauses would go far past 7.
    EXPECT_GE(tries, 2u);
    EXPECT_LE(tries, 7u);
    EXPECT_EQ(Writes("email"), 0u);
    ExpectReleased();
}

TEST_F(DeviceJobs, PasscodePrompts) {
    Seed({{"lock", "scanfax"}, {"passcode", 2222}});
    char16_t code[kPasscodeBuffer] = u"";
    const int32_t prompt = ABIF_PASSCODE_CHECK | ABIF_PASSCODE_PROMPT;
    ui_.answers = {u"1111", u"2222"};
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, prompt | ABIF_PASSCODE_THREE_TRIES, code),
              0u);
    EXPECT_EQ(std::u16string(code), u"2222");
    EXPECT_EQ(ui_.boxes, std::vector<uint32_t>{3});

    ui_.boxes.clear();
    // The buffer still holds 2222 from the run above, yet three wrong answers end in
    // ABIF_ERR_PASSCODE: its old content is not tried. Each wrong answer, the last included,
    // brings box 3.
    ui_.answers = {u"1111", u"3333", u"4444"};
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, prompt | ABIF_PASSCODE_THREE_TRIES, code),
              ABIF_ERR_PASSCODE);
    EXPECT_EQ(ui_.boxes, (std::vector<uint32_t>{3, 3, 3}));
    ui_.boxes.clear();
    ui_.answers = {u"1111", u"2222"};
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, prompt, code), ABIF_ERR_PASSCODE);
    EXPECT_EQ(ui_.boxes, std::vector<uint32_t>{3});
    ui_.answers.clear();
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, prompt, code), ABIF_ERR_CANCELLED);
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, ABIF_PASSCODE_PROMPT, nullptr),
              ABIF_ERR_NULL_ARGUMENT);
    // The queue is empty, so a prompt would have ended as cancelled: 0 shows that without flags
    // nobody is asked.
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, 0, code), 0u);
    ExpectReleased();

    Seed({{"lock", "none"}});
    EXPECT_EQ(DeviceCertificationPassword(ui_, name_, prompt, code), 0u);
}

TEST_F(DeviceJobs, CancelAtAStepEndsAfterTheCallInProgress) {
    kv::test::TempDir dir{"kvjobcancel"};
    const std::string script = dir.file("prompts.txt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the job runs.
    std::ofstream(script) << "cancel 101 step 4\n";
    env_.set("KV_PROMPT_SCRIPT", script);
    CHeadlessDeviceUi ui;
    CAbifData data;
    EXPECT_EQ(DeviceReadData(ui, name_, data, 0, nullptr), ABIF_ERR_CANCELLED);
    ExpectReleased();
    EXPECT_EQ(Calls("9"), 1u);
}

// A view that the job's thread and the "user-interface" thread may both
// call, as the wx dialog's marshalled calls are: the test's main thread
// plays the user pressing Cancel while the job runs on its own thread.
class SharedView : public CProgressView {
public:
    void SetText(int, const std::u16string&) override {}
    void SetRange(int) override {}
    // Called on the job's thread. The step is stored under the same mutex under which the waiter
    // tests it, so a wake-up cannot be lost between that test and the wait.
    void SetPos(int step) override {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = step;
        changed_.notify_all();
    }
    void EnableCancel(bool) override {}
    void RestartUpdateTimer() override {}
    void KillCancelTimer() override {}
    int Ask(uint32_t, uint32_t) override { return 1; }
    // Compares with >=, so a job already past the step does not block the caller. There is no time
    // limit: the job has to reach the step.
    void WaitForStep(int step) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return step_ >= step; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int step_ = 0;
};

TEST_F(DeviceJobs, ThreadCancelFromTheUiThreadEndsTheReadAfterTheCall) {
    // The read is held for 300 ms so that the cancel, sent once step 4 shows, arrives while the
    // call is still running.
    Inject({{"code", 6}, {"kind", "read_email"}, {"delay_ms", 300}});
    SharedView view;
    CProgress dlg(view);
    CAbifData data;
    DeviceJobParam p;
    p.device = kDefaultDeviceName;
    p.result = &data;
    // The thread works on the locals above by reference, so it must be joined before they go away.
    // The join also makes p.result_code readable here without a lock.
    std::thread worker([&] { ThreadFunc_ReadData(dlg, p); });
    view.WaitForStep(4);
    EXPECT_TRUE(dlg.Cancel());
    worker.join();
    EXPECT_EQ(p.result_code, ABIF_ERR_CANCELLED);
    ExpectReleased();
}

TEST_F(DeviceJobs, ThreadCancelAfterTheCommitPhaseBeganIsIgnored) {
    CAbifData book, edited;
    CAbifEMailData r = EMail(2, u"Bo", u"bo@x.org");
    edited.EMail().Add(1, &r);
    Inject({{"code", 6}, {"kind", "write_email"}, {"delay_ms", 300}});
    SharedView view;
    CProgress dlg(view);
    // The job fills book through p.result, so the baseline needs its own copy. base owns that copy
    // and must live until the join, as p holds a bare pointer.
    const std::unique_ptr<CAbifData> base = book.MakeSnapshot();
    DeviceJobParam p;
    p.device = kDefaultDeviceName;
    p.baseline = base.get();
    p.edited = &edited;
    p.result = &book;
    p.flags = ABIF_KIND_EMAIL;
    std::thread worker([&] { ThreadFunc_UpdateData(dlg, p); });
    // The first delete is step 5's call; the commit phase begins after it.
    while (!dlg.CommitPhase())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Cancel is refused once entries have been deleted, because stopping there would leave the
    // device without the ones about to be written. The job runs on to a result of 0 and its one
    // write.
    EXPECT_FALSE(dlg.Cancel());
    worker.join();
    EXPECT_EQ(p.result_code, 0u);
    EXPECT_EQ(Writes("email"), 1u);
    ExpectReleased();
}

} // namespace
