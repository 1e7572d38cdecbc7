// The server entry dialog on screen: ports by server type, the id range,
// the share name under FTP, the share data that stays the entry's only as
// the wizard left it, and the wizard button of an elevating document.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_history.h"
#include "AddressBook/share/quillmere_shares.h"
#include "AddressBook/ui/dialogs/dlg_kvo_server_member.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "platform/netshare/recording_backend.h"
#include "platform/ui/prompt.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;
using Dlg = CDlgKvoServerMember;

// A complete entry, so that OnOK refuses only what a test changes afterwards. Type 1 is SMB and 0
// is FTP. The share name KEEP is a marker: tests look for it to see whether the stored name or the
// field was overwritten.
CAdrMemberKvoServer Server(uint16_t id, const std::u16string& name, uint16_t type, uint16_t port) {
    CAdrMemberKvoServer s;
    s.SetId(id);
    s.SetName(name);
    s.m_nServerType = type;
    s.m_strServerName = u"host";
    s.m_strShareName = u"KEEP";
    s.m_strPath = u"a\\b";
    s.m_strLoginName = u"ZT_ab12CD34";
    s.m_strPassword = u"pw";
    s.m_nPort = port;
    return s;
}

// Gives each test its own share system over a recording backend, so neither shares nor elevation
// touch the machine. Members are constructed in the order of declaration: system_ takes the
// address of backend_, and shares_ is built from history_ and system_, so these must stay above
// their users.
class ServerGui : public DialogTest {
protected:
    void SetText(Dlg& dlg, int number, const wxString& text) {
        dlg.Ctl<wxTextCtrl>(number)->SetValue(text);
    }
    // Does by hand what a mouse click does: SetValue on a radio button or check box sends no event
    // in wxWidgets, so the state is changed first and the matching command event is then passed to
    // the control. ProcessEvent runs the handlers before it returns, so a test can check the
    // result on its next line. A plain button only gets the event.
    void Click(Dlg& dlg, int number) {
        wxWindow* w = dlg.Control(number);
        wxEventType type = wxEVT_BUTTON;
        int value = 0;
        if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
            radio->SetValue(true);
            type = wxEVT_RADIOBUTTON;
            value = 1;
        } else if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
            check->SetValue(!check->GetValue());
            type = wxEVT_CHECKBOX;
            value = check->GetValue();
        }
        wxCommandEvent e(type, w->GetId());
        e.SetInt(value);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    std::string Field(Dlg& dlg, int number) {
        return dlg.Ctl<wxTextCtrl>(number)->GetValue().utf8_string();
    }

    kv::netshare::RecordingBackend backend_;
    int binds_ = 0;
    bool refuse_ = true;
    // Stands in for the elevated bind. It counts each attempt in binds_ and fails whatever refuse_
    // says: cancelled while it is true, E_FAIL otherwise.
    CLocalShareSystem system_{
        &backend_, [this](const char16_t*, kv::com::BIND_OPTS3*, const kv::com::IID&, void**) {
            ++binds_;
            return refuse_ ? kv::com::HRESULT_CANCELLED : kv::com::E_FAIL;
        }};
    CAdrHistory history_;
    CQuillmereShares shares_{history_, system_};
    CAdrData book_;
    CAdrShareData share_;
};

// The id is shown in two widths: 3 becomes 03 in the field and 003 in the title. The name after
// the colon is empty because the entry has none yet.
TEST_F(ServerGui, ANewEntryOpensAsSmbOnTheDefaultPort) {
    CAdrMemberKvoServer entry;
    entry.SetId(3);
    Dlg dlg(nullptr, book_, entry, share_, shares_);
    ASSERT_TRUE(Open(dlg));
    EXPECT_TRUE(dlg.Ctl<wxRadioButton>(Dlg::kSmb)->GetValue());
    EXPECT_TRUE(dlg.Ctl<wxCheckBox>(Dlg::kDefaultPort)->GetValue());
    EXPECT_EQ(Field(dlg, Dlg::kPortEdit), "139");
    EXPECT_EQ(Field(dlg, Dlg::kIdEdit), "03");
    EXPECT_FALSE(dlg.Control(Dlg::kPortEdit)->IsEnabled());
    EXPECT_TRUE(dlg.Control(Dlg::kWizard)->IsEnabled());
    EXPECT_FALSE(dlg.WizardShowsLock());
    EXPECT_EQ(dlg.GetTitle(), "Server Address - 003 : ");
    Screenshot(&dlg, "dialog_140_new");
    // Name, server and share are all empty here. OnOK must collect them into a single message, not
    // raise one box for each.
    dlg.OnOK();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Fill in\\n\\nName\\nServer Name / IP Address\\nShare Name\\n");
}

// Each type accepts its own default port, 139 for SMB and 21 for FTP, and the tried ports 5000 and
// 65535. The default of the other type is refused, as are 4999 and 65536, the values just outside
// that upper range. The message number tells the types apart: 61344 for SMB, 61345 for FTP.
TEST_F(ServerGui, PortsFollowTheServerType) {
    const struct {
        bool smb;
        const char* port;
        uint32_t refused; // 0: accepted
    } cases[] = {
        {true, "139", 0},      {true, "5000", 0},      {true, "65535", 0},
        {true, "21", 61344},   {true, "4999", 61344},  {true, "65536", 61344},
        {false, "21", 0},      {false, "5000", 0},     {false, "65535", 0},
        {false, "139", 61345}, {false, "4999", 61345}, {false, "65536", 61345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.smb ? "SMB " : "FTP ") << c.port);
        // Boxes gather over the whole test, so a refusal from the previous case would otherwise be
        // counted in this one.
        ClearBoxes();
        // The stored port is the default of its type, so the default port box opens ticked and the
        // single click below unticks it.
        CAdrMemberKvoServer entry = Server(2, u"Scans", c.smb ? 1 : 0, c.smb ? 139 : 21);
        Dlg dlg(nullptr, book_, entry, share_, shares_);
        ASSERT_TRUE(Open(dlg));
        Click(dlg, Dlg::kDefaultPort); // off: the port can be typed
        EXPECT_TRUE(dlg.Control(Dlg::kPortEdit)->IsEnabled());
        SetText(dlg, Dlg::kPortEdit, c.port);
        dlg.OnOK();
        EXPECT_EQ(dlg.Ended(), c.refused == 0);
        if (c.refused == 0) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(entry.m_nPort, std::stoi(c.port));
        } else {
            EXPECT_EQ(Messages(), std::vector<uint32_t>{c.refused});
        }
    }
}

TEST_F(ServerGui, IdsOutsideOneToThirtyTwoAreRefused) {
    // The two values next to the allowed range, one on each side.
    for (const char* id : {"0", "33"}) {
        SCOPED_TRACE(id);
        ClearBoxes();
        CAdrMemberKvoServer entry = Server(2, u"Scans", 1, 139);
        Dlg dlg(nullptr, book_, entry, share_, shares_);
        ASSERT_TRUE(Open(dlg));
        Click(dlg, Dlg::kSpecifyId);
        SetText(dlg, Dlg::kIdEdit, id);
        dlg.OnOK();
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The value of ID is illegal.\\nPlease specify the number within "
                                 "the range from 1 to 32.");
        EXPECT_FALSE(dlg.Ended());
        // A refused OK must leave the entry as it was, so the id is still 2 and not the typed
        // number.
        EXPECT_EQ(entry.GetId(), 2);
    }
}

// Only the field is cleared under FTP. OnOK stores type 0 and port 21 but must not write the empty
// field over the entry's share name. The port moves from 139 to 21 by itself because the default
// port box is still ticked.
TEST_F(ServerGui, FtpEmptiesTheShareFieldButKeepsTheStoredName) {
    CAdrMemberKvoServer entry = Server(4, u"Scans", 1, 139);
    Dlg dlg(nullptr, book_, entry, share_, shares_);
    ASSERT_TRUE(Open(dlg));
    Click(dlg, Dlg::kFtp);
    EXPECT_EQ(Field(dlg, Dlg::kShareEdit), "");
    EXPECT_FALSE(dlg.Control(Dlg::kShareEdit)->IsEnabled());
    EXPECT_FALSE(dlg.Control(Dlg::kWizard)->IsEnabled());
    EXPECT_EQ(Field(dlg, Dlg::kPortEdit), "21");
    dlg.OnOK();
    ASSERT_TRUE(dlg.Ended());
    EXPECT_EQ(entry.m_nServerType, 0);
    EXPECT_EQ(entry.m_strShareName, u"KEEP");
    EXPECT_EQ(entry.m_nPort, 21);
}

// The share data is the entry's while the fields are as the wizard (or the
// stored entry) gave them; any change of them detaches it.
TEST_F(ServerGui, EditingAWizardFieldDetachesTheShareData) {
    // Field 0 means that nothing is edited. server_id is what the share data should hold after OK:
    // 6 while it still belongs to the entry, 0 once it is detached.
    const struct {
        int field;
        const char* text;
        uint16_t server_id;
    } cases[] = {
        {0, "", 6},
        {Dlg::kPathEdit, "a\\c", 0},
        {Dlg::kServerEdit, "other", 0},
        {Dlg::kLoginEdit, "ZT_x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CAdrMemberKvoServer entry = Server(6, u"Scans", 1, 139);
        // Set again on every pass, since share_ outlives the dialog and a detaching case leaves 0
        // in it.
        share_.m_nServerId = 6;
        Dlg dlg(nullptr, book_, entry, share_, shares_);
        ASSERT_TRUE(Open(dlg));
        if (c.field != 0)
            SetText(dlg, c.field, c.text);
        dlg.OnOK();
        ASSERT_TRUE(dlg.Ended());
        EXPECT_EQ(share_.m_nServerId, c.server_id);
    }

    // What the wizard produced belongs to the entry.
    CAdrMemberKvoServer entry = Server(7, u"Scans", 1, 139);
    // Starting from 0 proves that the 7 checked below was put there by this dialog.
    share_.m_nServerId = 0;
    Dlg dlg(nullptr, book_, entry, share_, shares_);
    // Replaces the wizard window. Returning true accepts the result, whose values go into the
    // fields; the password must reach the confirmation field as well.
    dlg.SetWizardRunner([](wxWindow*, CAdrShareData&, Dlg::WizardResult& r) {
        r = {u"KVHOST", u"SCAN_AB12CD34$", u"x\\y", u"ZT_ab12CD34", u"Pw0123456789ab"};
        return true;
    });
    ASSERT_TRUE(Open(dlg));
    dlg.OnWizard();
    EXPECT_EQ(Field(dlg, Dlg::kShareEdit), "SCAN_AB12CD34$");
    EXPECT_EQ(Field(dlg, Dlg::kConfirmEdit), "Pw0123456789ab");
    dlg.OnOK();
    ASSERT_TRUE(dlg.Ended());
    EXPECT_EQ(share_.m_nServerId, 7);
    EXPECT_EQ(entry.m_strPath, u"x\\y");
}

// Without the share list no share can be given to one user: no wizard.
TEST_F(ServerGui, TheWizardNeedsTheShareList) {
    // Has to be in place before the dialog opens, as the button is checked straight after Open.
    backend_.fail["list"] = 5;
    CAdrMemberKvoServer entry = Server(9, u"Scans", 1, 139);
    Dlg dlg(nullptr, book_, entry, share_, shares_);
    ASSERT_TRUE(Open(dlg));
    EXPECT_FALSE(dlg.Control(Dlg::kWizard)->IsEnabled());
    // Going to FTP and back enables the share field again, but must not enable the wizard along
    // with it.
    Click(dlg, Dlg::kFtp);
    Click(dlg, Dlg::kSmb);
    EXPECT_FALSE(dlg.Control(Dlg::kWizard)->IsEnabled());
    EXPECT_TRUE(dlg.Control(Dlg::kShareEdit)->IsEnabled());
}

TEST_F(ServerGui, ARefusedElevationOpensNoWizardAndTheNextClickAsksAgain) {
    // Set before the dialog is built, so that the button opens with the lock on it.
    shares_.m_bElevate = 1;
    CAdrMemberKvoServer entry = Server(8, u"Scans", 1, 139);
    Dlg dlg(nullptr, book_, entry, share_, shares_);
    int runs = 0;
    dlg.SetWizardRunner([&](wxWindow*, CAdrShareData&, Dlg::WizardResult&) {
        ++runs;
        return false;
    });
    ASSERT_TRUE(Open(dlg));
    EXPECT_TRUE(dlg.WizardShowsLock());
    EXPECT_TRUE(dynamic_cast<wxButton*>(dlg.Control(Dlg::kWizard))->GetBitmap().IsOk());
    Screenshot(&dlg, "dialog_140_elevated");
    Click(dlg, Dlg::kWizard);
    Click(dlg, Dlg::kWizard);
    // One bind for each click: a refusal is not remembered, and since no bind succeeds the runner
    // is never reached and the share name stays as stored.
    EXPECT_EQ(binds_, 2);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(shares_.m_pEasySetting, nullptr);
    EXPECT_EQ(Field(dlg, Dlg::kShareEdit), "KEEP");
}

} // namespace
