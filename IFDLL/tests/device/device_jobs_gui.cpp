// The device exports as a wx program calls them: a small host window on the
// user-interface thread, the exports called there, a slow emulated device.
// Cancel's 500 ms timer runs on a clock the test advances; Cancel in the
// middle of a step; no Cancel once the commit phase began; a silent job
// without a window; the passcode dialog; pictures of dialogs 101 and 103 in
// 1033 and 2052 under test-artifacts/yarnstok.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>

#include "IFDLL/lang_string.h"
#include "IFDLL/ui/passcode_dlg.h"
#include "IFDLL/ui/progress_dlg.h"
#include "IFDLL/ui/wx_text.h"
#include "IFDLL/utf16.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/wx/wx_host.h"
#include "tests/support/wx/wx_message_boxes.h"
#include "yarnstok.h"

namespace {

using namespace yarnstok;

template <class T> T* Shown() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(top); d && d->IsShown())
            return d;
    return nullptr;
}
CProgressDlg* Progress() {
    return Shown<CProgressDlg>();
}
CPasscodeDlg* Passcode() {
    return Shown<CPasscodeDlg>();
}
wxButton* CancelOf(wxWindow* dlg) {
    return dynamic_cast<wxButton*>(dlg->FindWindow(wxID_CANCEL));
}
template <class T> T* Named(wxWindow* dlg, int number) {
    return dynamic_cast<T*>(dlg->FindWindow(wxString::Format("IDC_%d", number)));
}
void Shot(wxWindow* w, const std::string& name) {
    EXPECT_TRUE(kv::test::SaveScreenshot(w, std::string(KV_BINARY_DIR) +
                                                "/test-artifacts/yarnstok/" + name + ".png"))
        << name;
}
// What a dialog's DoModal gave: the dialog is destroyed by the next idle
// time after it closed, so this is asked right after the export returned.
std::optional<int> ReturnCodeOf(wxDialog* dlg) {
    if (dlg == nullptr || !wxPendingDelete.Member(dlg))
        return std::nullopt;
    return dlg->GetReturnCode();
}

class DeviceExportsGui : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        if (!kv::test::StartWx())
            GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
        DeviceFixture::SetUp();
        CProgressDlg::SetManualClock(&clock_);
        // The calling program's main window, as the editor has one.
        host_ = new wxFrame(nullptr, wxID_ANY, "Device host", wxDefaultPosition, wxSize(320, 200));
        host_->Show();
        wxTheApp->SetTopWindow(host_);
        data_ = ABIFData_Create();
    }
    void TearDown() override {
        if (host_ == nullptr)
            return;
        ABIFData_Delete(data_);
        CProgressDlg::SetManualClock(nullptr);
        Abif_SetHelpFileName(u"");
        Abif_Initialize(0);
        wxTheApp->SetTopWindow(nullptr);
        host_->Destroy();
        kv::test::PumpWx(0);
    }
    char16_t name_[260] = u"";
    CManualClock clock_;
    wxFrame* host_ = nullptr;
    AbifData* data_ = nullptr;
};

TEST_F(DeviceExportsGui, CancelIsOfferedAfterHalfASecondAndEndsTheJobWhenItHasEnded) {
    for (int32_t lang : {1033, 2052}) {
        SCOPED_TRACE(lang);
        Abif_Initialize(lang);
        Kvdevice({"reset"});
        Inject({{"code", 6}, {"kind", "read_email"}, {"delay_ms", 800}});
        bool before = true, after = false, closed_early = true, enabled_after_click = true;
        std::optional<bool> held_at_close;
        CProgressDlg* dlg = nullptr;
        std::u16string canceling;
        kv::test::WxScript s;
        s.Then("dialog 101", [] { return Progress() != nullptr; }).Do("before the timer", [&] {
            dlg = Progress();
            clock_.Advance(499);
            before = CancelOf(dlg)->IsEnabled();
            clock_.Advance(1);
            after = CancelOf(dlg)->IsEnabled();
        });
        s.Do("picture, then Cancel", [&] {
            // A tick later, so that the picture shows Cancel repainted.
            Shot(dlg, "progress_101_" + std::to_string(lang));
            dlg->Bind(wxEVT_SHOW, [&](wxShowEvent& e) {
                e.Skip();
                if (!e.IsShown() && !held_at_close)
                    held_at_close = !State()["holder"].is_null();
            });
            EXPECT_TRUE(kv::test::Click(dlg, wxID_CANCEL));
            // The job is still in its call: the dialog stays, Cancel is spent.
            closed_early = Progress() == nullptr;
            enabled_after_click = CancelOf(dlg)->IsEnabled();
            canceling = FromWx(Named<wxStaticText>(dlg, 1003)->GetLabel());
        });
        s.Start();
        EXPECT_EQ(AbifDevice_ReadData(name_, data_, 0, nullptr), 0x20000004u);
        EXPECT_EQ(ReturnCodeOf(dlg), std::optional<int>(wxID_CANCEL));
        EXPECT_EQ(s.failure(), "");
        EXPECT_FALSE(before);
        EXPECT_TRUE(after);
        EXPECT_FALSE(closed_early);
        EXPECT_FALSE(enabled_after_click);
        EXPECT_EQ(canceling, LoadLangString(9)); // "Canceling..." in the language
        // The window closed only once the job had let the device go.
        EXPECT_EQ(held_at_close, std::optional<bool>(false));
        EXPECT_TRUE(State()["holder"].is_null());
        EXPECT_EQ(std::u16string(name_), u"ZT Pelvorant M5570 QD Scanner");
    }
}

TEST_F(DeviceExportsGui, CancelIsNeverOfferedOnceTheCommitPhaseBegan) {
    AbifData* edited = ABIFData_Create();
    AbifData* result = ABIFData_Create();
    ::CAbifEMailData r{};
    r.number = 2;
    std::char_traits<char16_t>::copy(r.name, u"Bo", 3);
    ASSERT_EQ(ABIFData_Add_EMail(edited, 1, &r), 0u);
    Inject({{"code", 6}, {"kind", "write_email"}, {"delay_ms", 800}});
    bool offered = true, pressed = true;
    CProgressDlg* dlg = nullptr;
    kv::test::WxScript s;
    s.Then("commit phase", [&] {
         dlg = Progress();
         return dlg && dlg->progress().CommitPhase();
     }).Do("the timer falls due", [&] {
        clock_.Advance(2000);
        offered = CancelOf(dlg)->IsEnabled();
        // Esc and closing the window are Cancel too: both are ignored now.
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, dlg->GetId());
        close.SetCanVeto(true);
        dlg->GetEventHandler()->ProcessEvent(close);
        pressed = dlg->progress().Cancelled();
    });
    s.Start();
    EXPECT_EQ(AbifDevice_UpdateData(name_, data_, edited, result, 0, nullptr), 0u);
    EXPECT_EQ(ReturnCodeOf(dlg), std::optional<int>(wxID_OK));
    EXPECT_EQ(s.failure(), "");
    EXPECT_FALSE(offered);
    EXPECT_FALSE(pressed);
    EXPECT_EQ(State()["book"]["email"].size(), 1u);
    EXPECT_EQ(ABIFData_GetCount_EMail(result), 1);
    ABIFData_Delete(edited);
    ABIFData_Delete(result);
}

TEST_F(DeviceExportsGui, ASilentJobShowsNoWindow) {
    Seed({{"book", {{"email", {{{"number", 1}, {"name", "Al"}, {"address", "al@x.org"}}}}}}});
    Inject({{"code", 6}, {"kind", "read_email"}, {"delay_ms", 300}});
    bool shown = false;
    int looks = 0;
    kv::test::WxScript s(20);
    s.Then("watch", [&] {
        shown = shown || Progress() != nullptr;
        return ++looks >= 5;
    });
    s.Start();
    EXPECT_EQ(AbifDevice_ReadData(name_, data_, 0x800, nullptr), 0u);
    EXPECT_GE(looks, 5); // the job ran long enough to be watched
    EXPECT_FALSE(shown);
    EXPECT_EQ(ABIFData_GetCount_EMail(data_), 1);
}

// Dialog 103: three digits bring message 52 (a real message box, answered
// by the script) and the dialog stays; four are taken, checked by the
// passcode job and copied back to the caller.
TEST_F(DeviceExportsGui, PasscodeDialogWantsFourDigits) {
    Seed({{"lock", "panel"}, {"passcode", 4321}});
    for (int32_t lang : {1033, 2052}) {
        SCOPED_TRACE(lang);
        Abif_Initialize(lang);
        // The placeholder help path turns Help off.
        const bool placeholder = lang == 2052;
        Abif_SetHelpFileName(placeholder ? u"DMY" : u"");
        kv::test::WatchMessageBoxes boxes;
        bool stays = false, help = !placeholder;
        std::u16string prompt_text;
        CPasscodeDlg* dlg = nullptr;
        kv::test::WxScript s;
        s.Then("dialog 103", [&] { return (dlg = Passcode()) != nullptr; })
            .Do("three digits",
                [&] {
                    help = Named<wxButton>(dlg, 1018)->IsEnabled();
                    prompt_text = FromWx(Named<wxStaticText>(dlg, 1017)->GetLabel());
                    Named<wxTextCtrl>(dlg, 1000)->ChangeValue("123");
                    Shot(dlg, "passcode_103_" + std::to_string(lang));
                    // Queued, as a user's click comes: the box it opens runs
                    // its loop outside this step, and the script answers it.
                    EXPECT_TRUE(kv::test::ClickLater(dlg, wxID_OK));
                })
            .Then("message 52", [&] { return boxes.Answer(wxID_OK); })
            .Do("four digits", [&] {
                stays = Passcode() == dlg;
                Named<wxTextCtrl>(dlg, 1000)->ChangeValue("4321");
                EXPECT_TRUE(kv::test::ClickLater(dlg, wxID_OK));
            });
        s.Start();
        char16_t passcode[5] = u"";
        EXPECT_EQ(AbifDevice_CertificationPassword(name_, 0x1 | 0x4 | 0x8, passcode), 0u);
        EXPECT_EQ(s.failure(), "");
        EXPECT_TRUE(stays);
        EXPECT_EQ(help, !placeholder);
        EXPECT_EQ(prompt_text, LoadLangString(14)); // the panel lock's prompt
        EXPECT_EQ(std::u16string(passcode), u"4321");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0], Utf16ToUtf8(LoadLangString(52)));
    }
}

TEST_F(DeviceExportsGui, PasscodeDialogCancelEndsTheFlow) {
    Seed({{"lock", "scanfax"}, {"passcode", 42}});
    CPasscodeDlg* dlg = nullptr;
    kv::test::WxScript s;
    s.Then("dialog 103", [&] { return (dlg = Passcode()) != nullptr; }).Do("cancel", [&] {
        EXPECT_TRUE(kv::test::Click(dlg, wxID_CANCEL));
    });
    s.Start();
    char16_t passcode[5] = u"";
    EXPECT_EQ(AbifDevice_CertificationPassword(name_, 0x1 | 0x4, passcode), 0x20000004u);
    EXPECT_EQ(ReturnCodeOf(dlg), std::optional<int>(wxID_CANCEL));
    EXPECT_EQ(s.failure(), "");
    EXPECT_EQ(std::u16string(passcode), u"");
}

} // namespace
