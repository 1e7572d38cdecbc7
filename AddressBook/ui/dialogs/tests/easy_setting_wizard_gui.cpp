// The folder-sharing wizard over the recording sharing back end: what each
// folder choice makes of the share name, the path and the buttons, the
// scan user of the document, the password check and what Finish writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <regex>

#include "AddressBook/model/adr_history.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/share/quillmere_shares.h"
#include "AddressBook/ui/dialogs/dlg_smb_easy_setting_wizard.h"
#include "AddressBook/ui/dialogs/drag_edit.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "platform/netshare/recording_backend.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;
using Step1 = CDlgSMBEasySettingStep1;
using Step2 = CDlgSMBEasySettingStep2;
using Wizard = CDlgSMBEasySettingWizard;
namespace fs = std::filesystem;

// Runs the wizard against a recording back end, so the shares it finds are the ones listed there.
// On disk there are two folders: scan_, unshared and with a/b below it, and shared_, which the
// back end lists as PUBLIC.
class WizardGui : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // folder setup would still run.
        if (IsSkipped())
            return;
        scan_ = dir_.file("x/scan");
        fs::create_directories(scan_ + "/a/b");
        // A folder somebody shared already.
        shared_ = dir_.file("x/shared");
        fs::create_directories(shared_);
        backend_.shares.push_back({"PUBLIC", shared_, ""});
    }
    // Puts step 1 up by hand, since no modal loop runs here, and pumps events before the test
    // looks at the page. The wizard works on the fixture's share_ and shares_, which is where
    // tests look for what Finish wrote.
    std::unique_ptr<Wizard> Start() {
        auto w = std::make_unique<Wizard>(nullptr, share_, shares_);
        EXPECT_TRUE(w->Create());
        w->ShowPage(w->Step1());
        w->Show();
        kv::test::PumpWx(30);
        return w;
    }
    // SetValue sends a text event, as typing does, so the page has reacted by the time the test
    // reads its other controls. ChangeValue would send none.
    void Type(Wizard& w, int number, const std::string& text) {
        w.Step1()->Ctl<wxTextCtrl>(number)->SetValue(wxString::FromUTF8(text));
    }
    void Type2(Wizard& w, int number, const std::string& text) {
        w.Step2()->Ctl<wxTextCtrl>(number)->SetValue(wxString::FromUTF8(text));
    }
    std::string Text(CEasySettingPage* page, int number) {
        return page->Ctl<wxTextCtrl>(number)->GetValue().utf8_string();
    }
    bool Checked(Wizard& w, int number) { return w.Step1()->Ctl<wxCheckBox>(number)->GetValue(); }
    // Setting a wxCheckBox from code sends no event, so the page's handler is called directly.
    // Whatever is not kUseSaveIn goes to the auto share handler, which limits this helper to those
    // two boxes.
    void Toggle(Wizard& w, int number) {
        auto* c = w.Step1()->Ctl<wxCheckBox>(number);
        c->SetValue(!c->GetValue());
        if (number == Step1::kUseSaveIn)
            w.Step1()->OnUseSaveIn();
        else
            w.Step1()->OnAutoShareClick();
    }
    // Either bit counts, because the last page offers kFinish where the earlier ones offer kNext.
    bool NextOn(Wizard& w) { return (w.WizardButtons() & (Wizard::kNext | Wizard::kFinish)) != 0; }

    // The order of these fields matters: system_ takes the address of backend_, and shares_ is
    // built from history_ and system_, so each has to be declared after what it uses.
    kv::netshare::RecordingBackend backend_;
    CLocalShareSystem system_{&backend_};
    CAdrHistory history_;
    CQuillmereShares shares_{history_, system_};
    CAdrShareData share_;
    std::string scan_, shared_;
};

// The folder is looked up among the back end's shares, and the match fixes the name: the edit
// becomes read-only and auto share is switched off and disabled. Next then leads to step 2, since
// no scan user supplies the login for such a share.
TEST_F(WizardGui, AFolderAlreadySharedKeepsItsNameAndAsksForALogin) {
    auto w = Start();
    EXPECT_EQ(w->GetTitle(), "Address Settings Wizard");
    EXPECT_FALSE(NextOn(*w));
    Screenshot(w.get(), "dialog_184_start");
    Type(*w, Step1::kSaveIn, shared_);
    EXPECT_EQ(Text(w->Step1(), Step1::kShareName), "PUBLIC");
    EXPECT_FALSE(w->Step1()->Ctl<wxTextCtrl>(Step1::kShareName)->IsEditable());
    EXPECT_FALSE(Checked(*w, Step1::kAutoShare));
    EXPECT_FALSE(w->Step1()->Control(Step1::kAutoShare)->IsEnabled());
    EXPECT_EQ(w->Step1()->m_strComputer, u"KVHOST");
    ASSERT_TRUE(NextOn(*w));
    ASSERT_TRUE(w->GoNext());
    EXPECT_EQ(w->Page(), w->Step2());
    EXPECT_EQ(w->Result().m_strShareName, u"PUBLIC");
    // The save-in folder is the root of the share, so no path remains below it.
    EXPECT_EQ(w->Result().m_strPath, u"");
    EXPECT_FALSE(w->m_bScanUser);
}

TEST_F(WizardGui, NetworkFoldersAndMissingFolders) {
    auto w = Start();
    // A share part of 33 units cannot be the device's.
    Type(*w, Step1::kSaveIn, "\\\\srv\\" + std::string(33, 'S') + "\\a");
    EXPECT_EQ(Messages(), std::vector<uint32_t>{61333});
    // The refusal empties the edit as well as showing the box, which leaves no share name and
    // keeps Next off.
    EXPECT_EQ(Text(w->Step1(), Step1::kSaveIn), "");
    EXPECT_EQ(Text(w->Step1(), Step1::kShareName), "");
    EXPECT_TRUE(Checked(*w, Step1::kUseSaveIn));
    EXPECT_FALSE(NextOn(*w));

    // The log would still hold 61333 otherwise, and the check for no messages would fail.
    ClearBoxes();
    // The address splits into the server srv, the share docs and the rest, whose slashes turn into
    // backslashes: a/b becomes a\b.
    Type(*w, Step1::kSaveIn, "smb://srv/docs/a/b");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Text(w->Step1(), Step1::kShareName), "docs");
    EXPECT_EQ(w->Step1()->m_strComputer, u"srv");
    EXPECT_FALSE(Checked(*w, Step1::kAutoShare));
    ASSERT_TRUE(NextOn(*w));
    ASSERT_TRUE(w->GoNext());
    EXPECT_EQ(w->Page(), w->Step2());
    EXPECT_EQ(w->Result().m_strServerName, u"srv");
    EXPECT_EQ(w->Result().m_strPath, u"a\\b");
    ASSERT_TRUE(w->GoBack());

    // Back to a local folder that does not exist: no Next.
    Type(*w, Step1::kSaveIn, scan_ + "/missing");
    EXPECT_TRUE(Checked(*w, Step1::kUseSaveIn));
    EXPECT_FALSE(NextOn(*w));
    Type(*w, Step1::kSaveIn, "C:");
    EXPECT_FALSE(NextOn(*w));
}

// Follows one run from the first page to Finish with the shared folder two levels above the
// save-in folder, then starts a second run on the same shares_ to see what is kept.
TEST_F(WizardGui, TheFolderToShareAboveTheSaveInFolderGivesThePathBelowIt) {
    auto w = Start();
    Type(*w, Step1::kSaveIn, scan_ + "/a/b");
    // Auto Share names a new share at once.
    EXPECT_TRUE(
        std::regex_match(Text(w->Step1(), Step1::kShareName), std::regex("^SCAN_[A-Z0-9]{8}\\$$")));
    Toggle(*w, Step1::kUseSaveIn); // off: another folder to share
    EXPECT_TRUE(w->Step1()->Ctl<wxTextCtrl>(Step1::kShared)->IsEditable());
    EXPECT_FALSE(NextOn(*w));
    // scan_ lies above the save-in folder scan_/a/b, so Next comes on and the remainder a/b
    // becomes the path.
    Type(*w, Step1::kShared, scan_);
    ASSERT_TRUE(NextOn(*w));
    // The generated name differs from run to run, so it is read here to be compared with what
    // Finish writes.
    const std::u16string share = Utf8ToUtf16(Text(w->Step1(), Step1::kShareName));
    ASSERT_TRUE(w->GoNext());
    // Step 2 is passed over: with auto share on, the scan user supplies the login and there is
    // nothing to ask.
    EXPECT_EQ(w->Page(), w->Step3());
    EXPECT_EQ(w->Result().m_strPath, u"a\\b");
    EXPECT_EQ(w->m_strFolderToShare, Utf8ToUtf16(scan_));
    EXPECT_EQ(w->Result().m_strServerName, u"KVHOST");
    // The document's scan user, made now and kept for the next run.
    EXPECT_TRUE(std::regex_match(Utf16ToUtf8(w->Result().m_strLoginName),
                                 std::regex("^ZT_[A-Za-z0-9]{8}$")));
    EXPECT_EQ(w->Result().m_strPassword.size(), 14u);
    EXPECT_EQ(shares_.m_strScanUser, w->Result().m_strLoginName);
    auto* list = w->Step3()->Ctl<wxListCtrl>(CDlgSMBEasySettingStep3::kList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ColumnTexts(*list, 0),
              (std::vector<std::string>{"Save In (Server Name / IP Address)", "Share Name", "Path",
                                        "Login Name", "Login Password", "Auto Share",
                                        "Folder to Share", "Scan Service User"}));
    // The eight asterisks do not follow the password's length, which is 14.
    EXPECT_EQ(ColumnTexts(*list, 1)[4], "********");
    EXPECT_EQ(ColumnTexts(*list, 1)[7], "Create and Use");
    EXPECT_EQ(w->WizardButtons(), Wizard::kBack | Wizard::kFinish);
    EXPECT_TRUE(w->FindWindow(wxID_FORWARD)->IsEnabled());
    EXPECT_TRUE(w->FindWindow(wxID_BACKWARD)->IsEnabled());
    Screenshot(w.get(), "dialog_186_confirm");

    // Finish writes every share field.
    ASSERT_TRUE(w->GoNext());
    EXPECT_EQ(share_.m_bShared, 0);
    EXPECT_EQ(share_.m_bAutoShare, 1);
    EXPECT_EQ(share_.m_bCreateUser, 1);
    EXPECT_EQ(share_.m_strComputerName, u"KVHOST");
    EXPECT_EQ(share_.m_strShareName, share);
    EXPECT_EQ(share_.m_strLocalFolder, Utf8ToUtf16(scan_));
    EXPECT_EQ(share_.m_strPath, u"a\\b");
    EXPECT_EQ(share_.m_strUserName, shares_.m_strScanUser);
    EXPECT_EQ(share_.m_strPassword, shares_.m_strScanPassword);

    // A second run in the same document reuses the scan user.
    const std::u16string user = shares_.m_strScanUser, password = shares_.m_strScanPassword;
    // The second run gets an empty share record, so the login can only come from shares_. The
    // expected values were copied beforehand, because comparing with the live fields would not
    // notice a scan user made anew.
    CAdrShareData second;
    Wizard again(nullptr, second, shares_);
    ASSERT_TRUE(again.Create());
    again.ShowPage(again.Step1());
    again.Show();
    again.Step1()->Ctl<wxTextCtrl>(Step1::kSaveIn)->SetValue(wxString::FromUTF8(scan_));
    ASSERT_TRUE(again.GoNext());
    EXPECT_EQ(again.Result().m_strLoginName, user);
    EXPECT_EQ(again.Result().m_strPassword, password);
}

// The save-in folder itself given as the folder to share, with the box
// off, is the save-in folder shared: never an empty folder name.
TEST_F(WizardGui, TheSaveInFolderAsTheFolderToShareIsSharedItself) {
    auto w = Start();
    Type(*w, Step1::kSaveIn, scan_);
    // Turning the box off makes the folder to share a separate entry. Giving it the same folder
    // leaves nothing below the share, hence the empty path.
    Toggle(*w, Step1::kUseSaveIn);
    Type(*w, Step1::kShared, scan_);
    ASSERT_TRUE(NextOn(*w));
    ASSERT_TRUE(w->GoNext());
    EXPECT_EQ(w->m_strFolderToShare, Utf8ToUtf16(scan_));
    EXPECT_EQ(w->Result().m_strPath, u"");
    ASSERT_TRUE(w->GoNext()); // Finish
    EXPECT_EQ(share_.m_strLocalFolder, Utf8ToUtf16(scan_));
    EXPECT_EQ(share_.m_strPath, u"");
}

// With auto share off, the user supplies both the share name and the login. The test goes through
// the missing and mismatched input that holds the wizard back on the way to Finish.
TEST_F(WizardGui, OwnLoginsNeedEqualPasswordsAndAutoShareOffWritesNothing) {
    auto w = Start();
    Type(*w, Step1::kSaveIn, scan_);
    Toggle(*w, Step1::kAutoShare); // off: the share name is the user's
    // The generated name goes away together with auto share, and Next waits for one from the user.
    EXPECT_EQ(Text(w->Step1(), Step1::kShareName), "");
    EXPECT_FALSE(NextOn(*w));
    Type(*w, Step1::kShareName, "-scans");
    EXPECT_FALSE(NextOn(*w)); // the tools would take it for an option
    Type(*w, Step1::kShareName, "scans");
    ASSERT_TRUE(w->GoNext());
    ASSERT_EQ(w->Page(), w->Step2());
    // Without auto share there is no scan user to offer, so its box is hidden and the login has to
    // be typed.
    EXPECT_FALSE(w->Step2()->Control(Step2::kUseScanUser)->IsShown());
    EXPECT_EQ(w->WizardButtons(), Wizard::kBack);
    Type2(*w, Step2::kLogin, "alice");
    Type2(*w, Step2::kPassword, "one");
    Type2(*w, Step2::kConfirm, "two");
    // Next comes on once the fields are filled, even though "one" and "two" differ; the passwords
    // are compared only on leaving the page.
    EXPECT_EQ(w->WizardButtons(), Wizard::kBack | Wizard::kNext);
    // GoNext returns true here although the page stays and 61332 is shown, so its result does not
    // tell whether the wizard moved on. The page has to be checked.
    ASSERT_TRUE(w->GoNext());
    EXPECT_EQ(w->Page(), w->Step2());
    EXPECT_EQ(Messages(), std::vector<uint32_t>{61332});
    Type2(*w, Step2::kConfirm, "one");
    Screenshot(w.get(), "dialog_185_login");
    ASSERT_TRUE(w->GoNext());
    ASSERT_EQ(w->Page(), w->Step3());
    EXPECT_EQ(w->Result().m_strLoginName, u"alice");
    ASSERT_TRUE(w->GoNext());
    EXPECT_EQ(share_.m_bAutoShare, 0);
    // The typed name "scans" is not written: with auto share off the record's share name stays
    // empty, and no scan user is made either.
    EXPECT_EQ(share_.m_strShareName, u"");
    EXPECT_EQ(shares_.m_strScanUser, u"");
}

TEST_F(WizardGui, AFolderDroppedOnAFieldIsTyped) {
    auto w = Start();
    auto* save_in = dynamic_cast<CDragEdit*>(w->Step1()->Control(Step1::kSaveIn));
    auto* shared = dynamic_cast<CDragEdit*>(w->Step1()->Control(Step1::kShared));
    // The cast gives null when the control is not a CDragEdit, so both are checked before TakeDrop
    // is called on them.
    ASSERT_NE(save_in, nullptr);
    ASSERT_NE(shared, nullptr);
    wxArrayString files;
    files.Add(wxString::FromUTF8(scan_ + "/"));
    files.Add(wxString::FromUTF8(shared_));
    // Of the two dropped folders the first is taken, without its trailing slash, and the second is
    // ignored.
    EXPECT_TRUE(save_in->TakeDrop(files));
    EXPECT_EQ(Text(w->Step1(), Step1::kSaveIn), scan_);
    EXPECT_EQ(Text(w->Step1(), Step1::kShared), scan_); // the box is on: the same folder
    EXPECT_FALSE(shared->TakeDrop(files));              // read-only while the box is on
    EXPECT_TRUE(NextOn(*w));
}

} // namespace
