// The SANE source over a scripted backend that goes away in the middle of a
// feeder batch: a failed read, a failed start, a scanner that stops
// answering in a read or a start, a backend that crashes. The backend is
// strict: once a call has failed, any call but one cancel, the close and the
// exit aborts its process and is logged. The application keeps
// asking after the failure (the image information again, capabilities, the
// pending transfers), as the push-scan program does, and the source answers
// from what it knows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/twain/global_memory.h"
#include "platform/twain/one_value.h"
#include "platform/twain/source_page.h"
#include "platform/twain/sources/sane_call_wait.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_window.h"
#include "source_states_support.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

#ifdef KV_FAKE_SANE

using namespace std::chrono_literals;

// The application's window; it can say that the application is ending.
class AppWindow : public kv::twain::QueueWindow {
public:
    bool Ending() const override { return ending; }
    std::atomic<bool> ending{false};
};

// One application over the source's DS_Entry.
class App {
public:
    explicit App(DSENTRYPROC entry) : entry_(entry) {}

    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return entry_(&app_, dg, dat, msg, data);
    }
    TW_UINT16 Condition() {
        TW_STATUS status{};
        Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
    bool Open() {
        return Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &self_) == TWRC_SUCCESS &&
               Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self_) == TWRC_SUCCESS;
    }
    bool Set(TW_UINT16 capability, TW_UINT16 type, TW_UINT32 value) {
        TW_CAPABILITY cap{capability, TWON_ONEVALUE, kv::twain::MakeOneValue(type, value)};
        const bool ok = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) == TWRC_SUCCESS;
        GlobalFree(cap.hContainer);
        return ok;
    }
    // The capability's one value, or the condition code with `failed` set.
    TW_UINT32 Get(TW_UINT16 capability, bool* failed) {
        TW_CAPABILITY cap{capability, TWON_DONTCARE16, nullptr};
        *failed = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap) != TWRC_SUCCESS;
        if (*failed)
            return Condition();
        TW_UINT16 type = 0;
        TW_UINT32 item = 0;
        kv::twain::ReadOneValue(cap.hContainer, &type, &item);
        GlobalFree(cap.hContainer);
        return item;
    }
    bool Enable() {
        ui_.hParent = static_cast<kv::twain::Window*>(&window);
        if (Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui_) != TWRC_SUCCESS)
            return false;
        kv::twain::Message message{};
        TW_EVENT event{&message, MSG_NULL};
        while (window.Take(&message))
            if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT &&
                event.TWMessage == MSG_XFERREADY)
                return true;
        return false;
    }
    // The image information, then the page; 0 or the condition code.
    TW_UINT16 Transfer() {
        TW_IMAGEINFO info{};
        if (Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS)
            return Condition();
        TW_HANDLE image = nullptr;
        if (Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image) != TWRC_XFERDONE)
            return Condition();
        GlobalFree(image);
        return TWCC_SUCCESS;
    }
    // The pending transfers after MSG_ENDXFER; -1 when it fails.
    int EndTransfer() {
        TW_PENDINGXFERS pending{};
        if (Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
            return -1;
        return pending.Count;
    }
    TW_UINT16 CloseSource() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &self_); }
    // Disabled and closed; the close's answer.
    TW_UINT16 Close() {
        EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui_), TWRC_SUCCESS);
        return CloseSource();
    }
    // The pending transfers reset, then the close's answer.
    TW_UINT16 End() {
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        return Close();
    }

    AppWindow window;

private:
    DSENTRYPROC entry_;
    TW_IDENTITY app_{};
    TW_IDENTITY self_{};
    TW_USERINTERFACE ui_{};
};

constexpr const char* kGoodPage = "frame format=gray depth=8 width=100 bpl=100 lines=50";

// The scripted backend of one case, in a folder of its own: its script
// starts with the log, strict calls and a feeder's good first page. A stall
// is one without the application ending, after a short limit that a page's
// reads under ThreadSanitizer stay well inside; while the application ends,
// its ending alone must end the wait, well inside the real limit.
class FakeBackend {
public:
    explicit FakeBackend(bool ending) : dir_("kv-gone") {
        env_.set("KV_REGISTRY_DIR", dir_.path());
        env_.set("KV_SANE_LIBRARY", KV_FAKE_SANE);
        env_.set("KV_FAKE_SANE_SCRIPT", ScriptPath());
        if (!ending)
            env_.set("KV_SANE_CALL_LIMIT_MS", "2000");
    }
    // What follows the first page.
    void Script(const std::string& rest) const {
        kv::test::write_text(ScriptPath(),
                             "log " + LogPath() + "\nstrict\nfeeder\n" + kGoodPage + "\n" + rest);
    }
    // A sound backend that logs nothing.
    void Sound() const { kv::test::write_text(ScriptPath(), "strict\n"); }
    // The backend's calls from the last sane_start on.
    std::string CallsFromLastStart() const {
        const std::string calls = kv::test::read_text(LogPath());
        const size_t last_start = calls.rfind("start\n");
        EXPECT_NE(last_start, std::string::npos) << calls;
        return last_start == std::string::npos ? calls : calls.substr(last_start);
    }

private:
    std::string ScriptPath() const { return dir_.path() + "/backend.script"; }
    std::string LogPath() const { return dir_.path() + "/backend.log"; }

    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

struct GoneCase {
    const char* what;
    std::vector<std::string> script; // after "strict", "feeder" and a good first page
    bool ending;                     // the application is ending while the source waits
    // The backend's calls after the last sane_start (what came after the
    // failure, the cancel's place included).
    const char* tail;
};

const GoneCase kGoneCases[] = {
    {"a read fails in page 2",
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=io_error"},
     false,
     "start\nget_parameters\ncancel\nclose\nexit\n"},
    {"a read fails in page 2 of a backend that offers a select descriptor",
     {"select", "frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=io_error"},
     false,
     "start\nget_parameters\ncancel\nclose\nexit\n"},
    {"page 2 does not start", {"start io_error"}, false, "start\ncancel\nclose\nexit\n"},
    // A backend that stops answering is ended with its host: not even a
    // cancel or a close may wait on it.
    {"reads stop in page 2",
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=stall"},
     false,
     "start\nget_parameters\n"},
    {"reads stop in page 2 of a backend that offers a select descriptor",
     {"select", "frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=stall"},
     false,
     "start\nget_parameters\n"},
    {"the application ends while a read waits",
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=stall"},
     true,
     "start\nget_parameters\n"},
    {"page 2's start never returns", {"start hang"}, false, "start\n"},
    {"the application ends while page 2's start waits", {"start hang"}, true, "start\n"},
    // A crash takes the backend's host, never the application.
    {"the backend crashes in page 2's reads",
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=crash"},
     false,
     "start\nget_parameters\ncrash\n"},
    {"the backend crashes starting page 2", {"start crash"}, false, "start\ncrash\n"},
};

TEST(SaneDeviceGone, AfterAFailedCallTheSourceAnswersFromWhatItKnows) {
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    for (const GoneCase& c : kGoneCases) {
        SCOPED_TRACE(c.what);
        FakeBackend backend(c.ending);
        std::string script;
        for (const std::string& line : c.script)
            script += line + "\n";
        backend.Script(script);

        App app(entry);
        ASSERT_TRUE(app.Open());
        ASSERT_TRUE(app.Set(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY));
        ASSERT_TRUE(app.Set(CAP_FEEDERENABLED, TWTY_BOOL, 1));
        ASSERT_TRUE(app.Set(ICAP_XRESOLUTION, TWTY_FIX32,
                            kv::twain::Fix32Bits(kv::twain::DpiToFix32(150))));
        bool failed = false;
        ASSERT_EQ(app.Get(CAP_FEEDERLOADED, &failed), 1u);
        ASSERT_TRUE(app.Enable());
        app.window.ending = c.ending;
        ASSERT_EQ(app.Transfer(), TWCC_SUCCESS);
        EXPECT_GT(app.EndTransfer(), 0);

        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(app.Transfer(), TWCC_OPERATIONERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - before, kv::twain::kSaneCallLimit / 2);
        // Asked again, as an application that retries does: still no page.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(app.Transfer(), TWCC_OPERATIONERROR);
        // What the source knows of the device.
        EXPECT_EQ(app.Get(CAP_FEEDERENABLED, &failed), 1u);
        EXPECT_FALSE(failed);
        EXPECT_EQ(app.Get(ICAP_XRESOLUTION, &failed),
                  kv::twain::Fix32Bits(kv::twain::DpiToFix32(150)));
        EXPECT_FALSE(failed);
        EXPECT_EQ(app.Get(CAP_FEEDERLOADED, &failed), 1u);
        EXPECT_FALSE(failed);
        // The page stays pending, so that the application reports it.
        EXPECT_GT(app.EndTransfer(), 0);
        EXPECT_EQ(app.Transfer(), TWCC_OPERATIONERROR);
        // The close says whether the backend came through to its end: it
        // did where it was closed and left.
        const bool whole = std::string(c.tail).find("close\nexit\n") != std::string::npos;
        EXPECT_EQ(app.End(), whole ? TWRC_SUCCESS : TWRC_CHECKSTATUS);
        if (!whole) {
            EXPECT_EQ(app.Condition(), TWCC_OPERATIONERROR);
        }

        EXPECT_EQ(backend.CallsFromLastStart(), c.tail);
    }
}

struct BatchEndCase {
    const char* what;
    bool feeder;       // two sheets from the feeder, else one page from the glass
    const char* fault; // a script line after the pages, or none
    bool ending;       // the application is ending while the source waits
    bool whole;        // the close of the source says the device came through
    // The backend's calls from the last sane_start on: the feeder's "no
    // documents", or the glass's page.
    const char* tail;
};

// The pages all arrive, and the scanner stops answering in what ends the
// batch: the cancel after the last sheet (the feeder's "no documents", or
// the glass's one page), the close or the exit of the source. The batch
// still ends, within a call's limit, and the close of the source says that
// its device did not come through.
const BatchEndCase kBatchEndCases[] = {
    {"a sound batch", true, nullptr, false, true, "start\ncancel\nclose\nexit\n"},
    {"a sound page from the glass", false, nullptr, false, true,
     "start\nget_parameters\ncancel\nclose\nexit\n"},
    {"the cancel after the feeder's last sheet never returns", true, "hang cancel", false, false,
     "start\ncancel\nhang cancel\n"},
    {"the cancel after the glass's page never returns", false, "hang cancel", false, false,
     "start\nget_parameters\ncancel\nhang cancel\n"},
    {"the application ends while that cancel waits", true, "hang cancel", true, false,
     "start\ncancel\nhang cancel\n"},
    {"the close never returns", true, "hang close", false, false,
     "start\ncancel\nclose\nhang close\n"},
    {"the exit never returns", true, "hang exit", false, false,
     "start\ncancel\nclose\nexit\nhang exit\n"},
};

TEST(SaneDeviceGone, AScannerQuietAtTheBatchsEndFailsTheCloseOfTheSource) {
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    for (const BatchEndCase& c : kBatchEndCases) {
        SCOPED_TRACE(c.what);
        FakeBackend backend(c.ending);
        std::string script;
        if (c.feeder)
            script += std::string(kGoodPage) + "\n";
        if (c.fault != nullptr)
            script += std::string(c.fault) + "\n";
        backend.Script(script);

        App app(entry);
        ASSERT_TRUE(app.Open());
        ASSERT_TRUE(app.Set(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY));
        ASSERT_TRUE(app.Set(CAP_FEEDERENABLED, TWTY_BOOL, c.feeder ? 1 : 0));
        if (!c.feeder) {
            ASSERT_TRUE(app.Set(CAP_XFERCOUNT, TWTY_INT16, 1));
        }
        ASSERT_TRUE(app.Enable());
        app.window.ending = c.ending;
        const int pages = c.feeder ? 2 : 1;
        const auto before = std::chrono::steady_clock::now();
        for (int page = 1; page <= pages; ++page) {
            ASSERT_EQ(app.Transfer(), TWCC_SUCCESS) << "page " << page;
            const int pending = app.EndTransfer();
            if (page < pages) {
                ASSERT_GT(pending, 0) << "page " << page;
            } else {
                EXPECT_EQ(pending, 0) << "the batch ends after its last page";
            }
        }
        const TW_UINT16 closed = app.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - before, kv::twain::kSaneCallLimit / 2);
        if (c.whole) {
            EXPECT_EQ(closed, TWRC_SUCCESS);
        } else {
            EXPECT_EQ(closed, TWRC_CHECKSTATUS);
            EXPECT_EQ(app.Condition(), TWCC_OPERATIONERROR);
        }
        EXPECT_EQ(backend.CallsFromLastStart(), c.tail);

        // The source is closed either way: it opens again, on a sound backend.
        backend.Sound();
        ASSERT_TRUE(app.Open());
        EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
    }
}

#else

TEST(SaneDeviceGone, NeedsSane) {
    GTEST_SKIP() << "built without SANE's headers: no SANE source to drive";
}

#endif

} // namespace
