// Import through the library's wizard, as the editor runs it in a wx
// program: the imported entries are one step that marks them and Undo
// takes back, the tree moves to the kind imported, and an import whose
// step cannot be begun says the file was not read.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "tests/support/files.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace doc_test;
using kv::test::FindShown;

class DocImportGui : public DocTest {
protected:
    void SetUp() override {
        if (!kv::test::StartWx())
            GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
        DocTest::SetUp();
        host_ = new wxFrame(nullptr, wxID_ANY, "Brindlecote", wxDefaultPosition, wxSize(400, 300));
        host_->Show();
        wxTheApp->SetTopWindow(host_);
        user_->Start();
        CAdrData printer;
        for (uint16_t id : {1, 3}) {
            CAdrMemberKvoFax f = adr_test::Fax(id);
            printer.SetFaxMember(&f);
        }
        CAdrMemberKvoEmail e = adr_test::Email(1);
        printer.SetEmailMember(&e);
        user_->PutPrinterBook(printer);
        csv_ = dir_.file("in.csv");
        kv::test::write_text(csv_, "Name,Fax\r\nAnn,03-1111\r\nBob,03-2222\r\nCy,03-3333\r\n");
    }
    void TearDown() override {
        if (host_ == nullptr)
            return;
        DocTest::TearDown();
        wxTheApp->SetTopWindow(nullptr);
        host_->Destroy();
        kv::test::PumpWx(0);
    }
    // The wizard's pages: the CSV file, the destination (radio id, or 0 to
    // keep what it offers), name and number assigned, every line, Finish.
    void ScriptImport(kv::test::WxScript& s, int destination, bool* printer_offered) {
        s.Then("file page", [] { return kv::test::OnWizardPage("dialog_104"); })
            .Do("path",
                [this] { kv::test::FindShownAs<wxTextCtrl>("IDC_1021")->ChangeValue(csv_); })
            .Then("next", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); })
            .Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
            .Do("choose",
                [=] {
                    *printer_offered =
                        kv::test::FindShownAs<wxRadioButton>("IDC_1042")->IsEnabled();
                    if (destination)
                        dynamic_cast<wxRadioButton*>(
                            FindShown("IDC_" + std::to_string(destination)))
                            ->SetValue(true);
                })
            .Then("next", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); })
            .Then("assignment", [] { return kv::test::OnWizardPage("dialog_107"); })
            .Do("name and number",
                [] {
                    kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(0);
                    kv::test::ClickNamed("IDC_501");
                    kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(1);
                    kv::test::ClickNamed("IDC_502");
                    kv::test::FindShownAs<wxCheckBox>("IDC_1007")->SetValue(true);
                })
            .Then("next", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); })
            .Then("line dialog", [] { return FindShown("dialog_110") != nullptr; })
            .Do("every line", [] { kv::test::ClickNamed("IDC_1027"); })
            .Then("ok", [] { return kv::test::Click(FindShown("dialog_110"), wxID_OK); })
            .Then("confirmation",
                  [] { return !FindShown("dialog_110") && kv::test::OnWizardPage("dialog_109"); })
            .Then("finish", [] { return kv::test::Click(kv::test::ShownWizard(), wxID_FORWARD); });
    }
    CQuillmereDoc& Doc() { return *user_->doc; }

    wxFrame* host_ = nullptr;
    std::string csv_;
};

TEST_F(DocImportGui, ImportedFaxEntriesAreOneMarkedStepAndTheTreeShowsThem) {
    user_->ui.category = doc_category::kEmail;
    bool printer_offered = false;
    kv::test::WxScript s;
    ScriptImport(s, 1042, &printer_offered);
    s.Start();
    ASSERT_TRUE(user_->Command(doc_cmd::kImport));
    EXPECT_EQ(s.failure(), "");
    EXPECT_TRUE(printer_offered);
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61309});
    EXPECT_EQ(user_->Describe(true), "F1 F2* F3 F4* F5* E1");
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(4)->m_strFaxNumber, u"03-2222");
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    EXPECT_EQ(user_->ui.Called("SelectCategory 3"), 1u);
    EXPECT_EQ(user_->ui.category, doc_category::kFax);

    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Describe(true), "F1 F3 E1");
}

// Offline the wizard offers the PC-fax book alone; the entries it imports
// are dropped when their step cannot be begun, and the user is told the
// file was not read rather than that the import was completed.
TEST_F(DocImportGui, AnImportWithoutItsStepSays61314) {
    Doc().m_bPrinterOnline = 0;
    user_->ui.category = doc_category::kAddressBooks;
    const struct {
        const char* what;
        bool hold_edit;
        std::vector<uint32_t> messages;
        std::string book;
    } cases[] = {
        {"no step", true, {61314}, "F1 F3 E1"},
        {"its step", false, {61309}, "F1 F3 E1 P1* P2* P3*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user_->ClearLogs();
        const size_t snapshots = Doc().GetHistory().GetSnapshotCount();
        // A step held open: the import's own cannot be begun.
        if (c.hold_edit) {
            ASSERT_EQ(Doc().m_History.BeginEdit(), 1);
        }
        bool printer_offered = true;
        kv::test::WxScript s;
        ScriptImport(s, 0, &printer_offered);
        s.Start();
        ASSERT_TRUE(user_->Command(doc_cmd::kImport));
        EXPECT_EQ(s.failure(), "");
        EXPECT_FALSE(printer_offered);
        if (c.hold_edit)
            Doc().m_History.EndEdit(nullptr);
        EXPECT_EQ(user_->folder.Messages(), c.messages);
        EXPECT_EQ(user_->Describe(true), c.book);
        EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), snapshots + (c.hold_edit ? 0 : 1));
        EXPECT_EQ(Doc().m_bPcFaxModified, c.hold_edit ? 0 : 1);
        // Address Books shows PC-fax entries: the tree stays.
        EXPECT_EQ(user_->ui.Called("SelectCategory"), 0u);
    }
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(1)->m_tUpdated, kNow);
}

} // namespace
