// The editor's own dialogs behind the document's commands: a new fax entry
// typed in and stored, and the settings written and shown at once.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/ui/dialogs/dlg_configuration.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace ui_test;

// Runs commands of the real main window with the editor's own dialogs, which a script fills in and
// closes with OK. Each test starts its script before it routes the command, because the script has
// to answer the dialog while it is open. The results are then read from the book, the profile and
// the document.
class DialogsInFrameGui : public WindowTest {
protected:
    void StartWithOwnDialogs() {
        Start(book_);
        // The editor's dialogs, not the recording ones.
        ui_->SetDialogs(nullptr);
    }
    // Null while no such dialog is shown or it is of another class, so a script step can poll it.
    static CQuillmereDialog* Shown(const char* name) {
        return dynamic_cast<CQuillmereDialog*>(kv::test::FindShown(name));
    }
    CAdrData book_;
};

TEST_F(DialogsInFrameGui, ANewFaxEntryTypedInIsStored) {
    StartWithOwnDialogs();
    kv::test::WxScript s;
    s.Then("dialog 135", [] { return Shown("dialog_135") != nullptr; })
        .Do("fill it",
            [] {
                // Not checked for null: the step before waits until the dialog is shown.
                CQuillmereDialog* d = Shown("dialog_135");
                d->Ctl<wxTextCtrl>(1034)->SetValue("Bob");
                d->Ctl<wxTextCtrl>(1036)->SetValue("0123");
            })
        .Then("ok", [] { return kv::test::Click(Shown("dialog_135"), wxID_OK); });
    s.Start();
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kNewFaxMember));
    Pump();
    EXPECT_EQ(s.failure(), "");
    CAdrMemberKvoFax stored;
    // The book started empty, so the new entry is looked up under id 1; 0 means it was found.
    ASSERT_EQ(Book().GetFaxMember(1, &stored), 0);
    EXPECT_EQ(stored.GetName(), u"Bob");
    EXPECT_EQ(stored.GetFaxNumber(), u"0123");
}

TEST_F(DialogsInFrameGui, SettingsAreWrittenAndThePrinterBookGoesAtOnce) {
    auto fax = NamedFax(1, u"Zed", u"01");
    book_.SetFaxMember(&fax);
    StartWithOwnDialogs();
    // Pins the starting state, so that the 0 at the end is the dialog's doing.
    ASSERT_EQ(Doc().m_bPrinterOnline, 1);
    kv::test::WxScript s;
    s.Then("dialog 130", [] { return Shown("dialog_130") != nullptr; })
        .Do("choose",
            [] {
                CQuillmereDialog* d = Shown("dialog_130");
                d->Ctl<wxCheckBox>(CDlgConfiguration::kRetrieve)->SetValue(false);
                d->Ctl<wxRadioButton>(CDlgConfiguration::kPressEnter)->SetValue(true);
                d->Ctl<wxRadioButton>(CDlgConfiguration::kLargest)->SetValue(true);
            })
        .Then("ok", [] { return kv::test::Click(Shown("dialog_130"), wxID_OK); });
    s.Start();
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kEnvironmentalSettings));
    Pump();
    EXPECT_EQ(s.failure(), "");
    // Four little-endian 32-bit values, 0, 0, 2, 0, where the defaults are 1, 1, 1, 0. Retrieve
    // unchecked clears the first, waiting for Enter clears the second, the largest size makes the
    // third 2, and the fourth stays 0.
    EXPECT_EQ(user_->ProfileBinary("Config"),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Doc().m_bPrinterOnline, 0);
    Screenshot("settings_retrieve_off");
}

} // namespace
