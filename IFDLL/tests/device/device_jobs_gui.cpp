// The device jobs behind their windows, on a wx host's user-interface thread
// with a slow emulated device: Cancel's 500 ms timer on a clock the test
// advances, Cancel mid-step, a silent job without a window, and pictures of
// dialog 101 in 1033 and 2052.
#include <gtest/gtest.h>

#include <wx/button.h>

#include <string>

#include "IFDLL/abif_records.h"
#include "IFDLL/device_jobs.h"
#include "IFDLL/lang_id.h"
#include "IFDLL/tests/device/device_fixture.h"
#include "IFDLL/ui/device_ui.h"
#include "IFDLL/ui/progress_dlg.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace yarnstok;

CProgressDlg* Progress() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<CProgressDlg*>(top); d && d->IsShown())
            return d;
    return nullptr;
}
wxButton* CancelOf(wxWindow* dlg) {
    return dynamic_cast<wxButton*>(dlg->FindWindow(wxID_CANCEL));
}
std::string Shots() {
    return std::string(KV_BINARY_DIR) + "/screenshots/";
}

class DeviceJobsGui : public yarnstok::test::DeviceFixture {
protected:
    void SetUp() override {
        if (!kv::test::StartWx())
            GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
        DeviceFixture::SetUp();
        CProgressDlg::SetManualClock(&clock_);
    }
    void TearDown() override {
        CProgressDlg::SetManualClock(nullptr);
        CLangId::Set(0);
    }
    char16_t name_[kDeviceNameBuffer] = u"";
    CManualClock clock_;
};

TEST_F(DeviceJobsGui, CancelIsOfferedAfterHalfASecondAndEndsTheJobWhenItHasEnded) {
    for (uint16_t lang : {uint16_t(1033), uint16_t(2052)}) {
        SCOPED_TRACE(lang);
        CLangId::Set(lang);
        Kvdevice({"reset"});
        Inject({{"code", 6}, {"kind", "read_email"}, {"delay_ms", 800}});
        bool before = true, after = false, closed_early = false;
        kv::test::WxScript s;
        s.Then("dialog 101", [] { return Progress() != nullptr; }).Do("before the timer", [&] {
            clock_.Advance(499);
            before = CancelOf(Progress())->IsEnabled();
            clock_.Advance(1);
            after = CancelOf(Progress())->IsEnabled();
            kv::test::SaveScreenshot(Progress(),
                                     Shots() + "progress_101_" + std::to_string(lang) + ".png");
            kv::test::Click(Progress(), wxID_CANCEL);
            // The job is still in its call: the dialog stays.
            closed_early = Progress() == nullptr;
        });
        s.Start();
        CAbifData data;
        EXPECT_EQ(DeviceReadData(DeviceUi(), name_, data, 0, nullptr), ABIF_ERR_CANCELLED);
        EXPECT_EQ(s.failure(), "");
        EXPECT_FALSE(before);
        EXPECT_TRUE(after);
        EXPECT_FALSE(closed_early);
        EXPECT_TRUE(State()["holder"].is_null());
    }
}

TEST_F(DeviceJobsGui, CancelIsNeverOfferedOnceTheCommitPhaseBegan) {
    CAbifData book, edited;
    CAbifEMailData r{};
    SetField(&r, fields::email::number, uint16_t(2));
    SetField(&r, fields::email::name, std::u16string(u"Bo"));
    edited.EMail().Add(1, &r);
    Inject({{"code", 6}, {"kind", "write_email"}, {"delay_ms", 800}});
    bool offered = true;
    kv::test::WxScript s;
    s.Then("commit phase", [] {
         return Progress() && Progress()->progress().CommitPhase();
     }).Do("the timer fires", [&] {
        clock_.Advance(2000);
        offered = CancelOf(Progress())->IsEnabled();
    });
    s.Start();
    EXPECT_EQ(DeviceUpdateData(DeviceUi(), name_, book, edited, book, 0, nullptr), 0u);
    EXPECT_EQ(s.failure(), "");
    EXPECT_FALSE(offered);
}

TEST_F(DeviceJobsGui, ASilentJobShowsNoWindow) {
    Inject({{"code", 6}, {"kind", "read_email"}, {"delay_ms", 300}});
    bool shown = false;
    int looks = 0;
    kv::test::WxScript s(20);
    s.Then("watch", [&] {
        shown = shown || Progress() != nullptr;
        return ++looks >= 5;
    });
    s.Start();
    CAbifData data;
    EXPECT_EQ(DeviceReadData(DeviceUi(), name_, data, ABIF_DEVICE_SILENT, nullptr), 0u);
    EXPECT_FALSE(shown);
}

} // namespace
