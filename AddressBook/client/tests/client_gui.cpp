// The client in a wx program, as the editor runs it: the library's import
// wizard for a book without the device (PC-fax only), and a panel-locked
// device read behind the passcode and progress dialogs; pictures of each
// under test-artifacts/quillmere-client.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>

#include "AddressBook/client/tests/client_test_support.h"
#include "AddressBook/model/adr_time.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/files.h"
#include "tests/support/wx/wx_host.h"
#include "tests/support/wx/wx_message_boxes.h"

namespace {

using namespace client_test;
using kv::test::FindShown;

// A picture that cannot be saved is reported under its name without ending the calling step,
// because EXPECT_TRUE does not return. The script can therefore still close the dialog it is
// working on.
void Shot(wxWindow* window, const std::string& name) {
    EXPECT_TRUE(kv::test::SaveScreenshot(
        window, std::string(KV_BINARY_DIR) + "/test-artifacts/quillmere-client/" + name + ".png"))
        << name;
}

// Adds a client folder and a main window to the device fixture. The tests start a WxScript before
// they call Import or ReadDevice, because the script has to work the dialogs while that call is
// still running; what the script saw is kept in locals and checked after the call returns.
class ClientGui : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so without a display neither the device fixture
        // nor the window is set up and host_ stays null.
        if (!kv::test::StartWx())
            GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
        DeviceFixture::SetUp();
        folder_ = std::make_unique<ClientFolder>(env_, dir_.path());
        // The editor's main window.
        host_ = new wxFrame(nullptr, wxID_ANY, "Quillmere", wxDefaultPosition, wxSize(400, 300));
        host_->Show();
        wxTheApp->SetTopWindow(host_);
    }
    // GoogleTest runs TearDown even after a skip in SetUp, so a null host_ has to be accepted
    // here.
    void TearDown() override {
        if (host_ == nullptr)
            return;
        // The application must let go of the frame before it is destroyed, or it would keep a
        // pointer to a deleted window.
        wxTheApp->SetTopWindow(nullptr);
        // Destroy only queues a top-level window for deletion. The pump that follows lets wx
        // process its events and carry the deletion out before the next test builds its own frame.
        host_->Destroy();
        kv::test::PumpWx(0);
    }
    std::unique_ptr<ClientFolder> folder_;
    // Owned by wx and released through Destroy, so it must not be deleted directly. Null means
    // that SetUp skipped.
    wxFrame* host_ = nullptr;
};

// Without the device's book only the PC-fax book is offered; the imported
// entries take the free ids of the book.
TEST_F(ClientGui, ImportWithoutTheDeviceOffersThePcFaxBookOnly) {
    folder_->Script("* OK\n* OK\n");
    const std::string csv = dir_.file("in.csv");
    // A heading line and three entries. The two columns are assigned by their position later, Name
    // as 0 and Fax as 1.
    kv::test::write_text(csv, "Name,Fax\r\nAnn,03-1111\r\nBob,03-2222\r\nCy,03-3333\r\n");
    CAdrInputOutput io;
    CAdrData book;
    FillPcFax(book); // ids 1, 2 and 4
    bool pcfax_only = false;
    kv::test::WxScript s;
    // Then steps return whether their condition or click succeeded, and Do steps act on the page
    // that the step before them found. The order has to follow the wizard's pages: 104, 105, 107,
    // the line dialog 110, then 109.
    s.Then("file page", [] { return kv::test::OnWizardPage("dialog_104"); })
        .Do("path",
            [&] {
                // ChangeValue sets the text without sending a text event, unlike SetValue.
                kv::test::FindShownAs<wxTextCtrl>("IDC_1021")->ChangeValue(csv);
                Shot(kv::test::ShownWizard(), "import_104");
            })
        .Then("next", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); })
        .Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
        .Do("only the PC-fax book",
            [&] {
                // Taken while the page is on screen, since the buttons are gone once Import
                // returns. The flag is true only if the one button is both chosen and enabled and
                // the other two are disabled.
                pcfax_only = kv::test::FindShownAs<wxRadioButton>("IDC_1044")->GetValue() &&
                             kv::test::FindShownAs<wxRadioButton>("IDC_1044")->IsEnabled() &&
                             !kv::test::FindShownAs<wxRadioButton>("IDC_1042")->IsEnabled() &&
                             !kv::test::FindShownAs<wxRadioButton>("IDC_1043")->IsEnabled();
                Shot(kv::test::ShownWizard(), "import_105_pcfax_only");
            })
        .Then("next", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); })
        .Then("assignment", [] { return kv::test::OnWizardPage("dialog_107"); })
        .Do("name and number",
            [] {
                // The button acts on the selected column, so each selection has to come before its
                // click: column 0 goes with the first button, column 1 with the second.
                kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(0);
                kv::test::ClickNamed("IDC_501");
                kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(1);
                kv::test::ClickNamed("IDC_502");
                kv::test::FindShownAs<wxCheckBox>("IDC_1007")->SetValue(true);
                Shot(kv::test::ShownWizard(), "import_107");
            })
        .Then("next", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); })
        .Then("line dialog", [] { return FindShown("dialog_110") != nullptr; })
        .Do("every line",
            [] {
                Shot(FindShown("dialog_110"), "import_110");
                kv::test::ClickNamed("IDC_1027");
            })
        .Then("ok", [] { return kv::test::Click(FindShown("dialog_110"), wxID_OK); })
        .Then("confirmation",
              [] { return !FindShown("dialog_110") && kv::test::OnWizardPage("dialog_109"); })
        .Do("picture", [] { Shot(kv::test::ShownWizard(), "import_109"); })
        .Then("finish", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); });
    s.Start();
    int32_t kind = -1;
    // Read before the import, so that the update time of each new entry can be required to be no
    // earlier.
    const int64_t before = AdrTimeService().Now();
    ASSERT_EQ(io.Import(book, false, 1, 497, 200, 100, kind), adr_io::kOk);
    EXPECT_EQ(s.failure(), "");
    EXPECT_TRUE(pcfax_only);
    EXPECT_EQ(kind, 0);
    // Three entries were there and three came in. With 1, 2 and 4 taken, Ann gets 3, Bob skips
    // over 4 to 5, and Cy gets 6.
    ASSERT_EQ(book.m_PcFaxMembers.GetCount(), 6u);
    const struct {
        uint16_t id;
        const char16_t* name;
        const char16_t* number;
    } want[] = {{3, u"Ann", u"03-1111"}, {5, u"Bob", u"03-2222"}, {6, u"Cy", u"03-3333"}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        const CAdrMemberPcFax* m = book.m_PcFaxMembers.Lookup(w.id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetName(), w.name);
        EXPECT_EQ(m->m_strPhoneNumber, w.number);
        EXPECT_GE(m->m_tUpdated, before);
    }
    EXPECT_EQ(book.m_FaxMembers.GetCount(), 0u);
}

// The panel lock's passcode in the library's own dialog, the read behind
// its progress dialog; a later read uses the passcode held, without asking.
TEST_F(ClientGui, APanelLockedReadAsksThePasscodeInItsDialog) {
    // This test needs the real dialogs, so the setting for scripted prompts is removed before the
    // library is called.
    env_.unset("KV_PROMPT_SCRIPT");
    Seed({{"lock", "panel"},
          {"passcode", 1234},
          {"book", {{"fax", {{{"number", 1}, {"name", "Office"}, {"fax", "0123"}}}}}}});
    // The delay of 700 ms on the fax read keeps the progress dialog up long enough for the script
    // to find it.
    Inject({{"code", 6}, {"kind", "read_fax"}, {"delay_ms", 700}});
    CAdrInputOutput io;
    CAdrData book;
    int passcodes = 0;
    bool progress_seen = false;
    kv::test::WxScript s;
    s.Then("dialog 103", [] { return FindShown("dialog_103") != nullptr; })
        .Do("the passcode",
            [&] {
                // Counts how often this step ran; the check after the read wants exactly one.
                ++passcodes;
                wxWindow* dlg = FindShown("dialog_103");
                dynamic_cast<wxTextCtrl*>(dlg->FindWindow("IDC_1000"))->ChangeValue("1234");
                Shot(dlg, "passcode_103");
                EXPECT_TRUE(kv::test::ClickLater(dlg, wxID_OK));
            })
        .Then("dialog 101 of the read",
              [] { return FindShown("dialog_103") == nullptr && FindShown("dialog_101"); })
        .Do("picture", [&] {
            progress_seen = true;
            Shot(FindShown("dialog_101"), "progress_101");
        });
    s.Start();
    ASSERT_EQ(io.ReadDevice(book), adr_io::kOk);
    EXPECT_EQ(s.failure(), "");
    EXPECT_EQ(passcodes, 1);
    EXPECT_TRUE(progress_seen);
    // Stops the test here if the entry is missing, as the next line dereferences the same lookup.
    ASSERT_NE(book.m_FaxMembers.Lookup(1), nullptr);
    EXPECT_EQ(book.m_FaxMembers.Lookup(1)->GetName(), u"Office");

    // Watched for longer than the read takes: a passcode dialog would be
    // noted and cancelled.
    bool asked = false;
    kv::test::WxScript again(20, 1000);
    // In the expected run this step never succeeds, which is why again.failure() is not checked as
    // s.failure() was. If the dialog does appear, cancelling it lets ReadDevice return instead of
    // waiting for an answer.
    again.Then("no passcode dialog", [&] {
        wxWindow* dlg = FindShown("dialog_103");
        if (dlg == nullptr)
            return false;
        asked = true;
        return kv::test::Click(dlg, wxID_CANCEL);
    });
    again.Start();
    CAdrData second;
    // Not an ASSERT, so that after a cancelled dialog the check of asked still runs and tells why
    // the read failed.
    EXPECT_EQ(io.ReadDevice(second), adr_io::kOk);
    EXPECT_FALSE(asked);
}

} // namespace
