/*
 * Lets the user edit one server entry and decides whether the share data still belongs to it.
 * OnInitDialog copies the entry into the fields, and the type buttons and the default-port box
 * then steer the port, share and wizard controls. OnWizard overwrites five of the fields with the
 * wizard's result and keeps that result as m_Snapshot. OnOK reads the fields back, checks them,
 * writes the entry and compares the same five values with the snapshot. The book is only looked
 * up, for duplicates and taken ids.
 */
#include "AddressBook/ui/dialogs/dlg_kvo_server_member.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/valtext.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/share/quillmere_shares.h"
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/dlg_smb_easy_setting_wizard.h"
#include "AddressBook/ui/dialogs/id_name_caption.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr uint32_t kTemplate = 140;
constexpr uint32_t kHelpContext = 1004;
constexpr uint32_t kIcon = 135;
constexpr uint32_t kCaption = 61242;       // "Server Address - %03d : %s"
constexpr uint32_t kSameServer = 122;      // "The same Name and Server Name / IP Address ..."
constexpr uint32_t kServerName = 61222;    // "Server Name / IP Address"
constexpr uint32_t kShareName = 61223;     // "Share Name"
constexpr uint32_t kPath = 61224;          // "Path"
constexpr uint32_t kLoginName = 61225;     // "Login Name"
constexpr uint32_t kPortNumber = 61226;    // "Port Number"
constexpr uint32_t kLoginPassword = 61319; // "Login Password"
constexpr uint32_t kBadPassword = 61299;   // "Invalid Login Password.\nPlease re-enter."
constexpr uint32_t kSmbPortRange = 61344;
constexpr uint32_t kFtpPortRange = 61345;
// Bounds both the id check and the duplicate scan in OnOK, so the two must cover the same ids.
constexpr int kHighestId = 32;

// Lengths in characters. Two digits are enough for ids up to 32, and five for ports up to 65535.
constexpr size_t kIdLimit = 2, kNameLimit = 32, kServerLimit = 64, kShareLimit = 32,
                 kPathLimit = 96, kLoginLimit = 97, kPasswordLimit = 32, kPortLimit = 5;

constexpr uint16_t kSmbPort = 139, kFtpPort = 21;

// Besides the type's own port only 5000 to 65535 pass: SMB takes 139 but not 21, FTP takes 21 but
// not 139, and both refuse 4999. The upper bound also makes the cast to uint16_t in OnOK lossless.
bool PortAllowed(bool smb, long port) {
    return port == (smb ? kSmbPort : kFtpPort) || (port >= 5000 && port <= 65535);
}

// A padlock drawn for the wizard button: the step behind it asks for the
// administrator's consent.
wxBitmap LockMark() {
    // The inner block ends the memory DC's life before the mask is made, because a bitmap must not
    // be changed this way while it is still selected into a DC.
    wxBitmap bitmap(16, 16);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(90, 90, 90), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // Arcs run counter-clockwise, so going from (11,8) to (5,8) around (8,8) draws the upper
        // half circle, the shackle. The body is drawn afterwards and covers its lower ends.
        dc.DrawArc(11, 8, 5, 8, 8, 8);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(wxColour(212, 160, 23)));
        dc.DrawRectangle(3, 7, 10, 8);
    }
    // White becomes transparent, so the drawing itself must not use pure white.
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    return bitmap;
}

bool DefaultWizard(wxWindow* owner, CAdrShareData& share, CQuillmereShares& shares,
                   CDlgKvoServerMember::WizardResult& r) {
    // The result is read only after the wizard reports that it finished; any other ending returns
    // false and leaves r as it was.
    CDlgSMBEasySettingWizard wizard(owner, share, shares);
    if (wizard.DoModal() != CDlgSMBEasySettingWizard::kFinished)
        return false;
    const CAdrMemberKvoServer& out = wizard.Result();
    // Filled by position, so the order must follow the members of WizardResult. All five are
    // strings, and a swap would still compile.
    r = {out.m_strServerName, out.m_strShareName, out.m_strPath, out.m_strLoginName,
         out.m_strPassword};
    return true;
}

} // namespace

// m_nStartId keeps the id the entry had on opening, because OnOK overwrites the entry's id and
// still has to tell the old one from the new. The default runner goes through m_Shares, which is
// why it captures this; SetWizardRunner can replace it before the button is used.
CDlgKvoServerMember::CDlgKvoServerMember(wxWindow* parent, const CAdrData& book,
                                         CAdrMemberKvoServer& entry, CAdrShareData& share,
                                         CQuillmereShares& shares)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Book(book), m_Entry(entry),
      m_Share(share), m_Shares(shares), m_nStartId(entry.GetId()) {
    m_RunWizard = [this](wxWindow* owner, CAdrShareData& s, WizardResult& r) {
        return DefaultWizard(owner, s, m_Shares, r);
    };
}

// A missing radio button counts as FTP.
bool CDlgKvoServerMember::IsSmb() const {
    auto* smb = Ctl<wxRadioButton>(kSmb);
    return smb != nullptr && smb->GetValue();
}

// The order matters here: the fields are filled first, then OnType and OnDefaultPort adjust share
// and port, and only then is the snapshot taken from what the fields show.
bool CDlgKvoServerMember::OnInitDialog() {
    if (CDlgCtrlEdit* id = AttachEdit(kIdEdit))
        id->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    AttachEdit(kNameEdit);
    auto* wizard = Ctl<wxButton>(kWizard);
    auto* smb = Ctl<wxRadioButton>(kSmb);
    auto* ftp = Ctl<wxRadioButton>(kFtp);
    auto* port = Ctl<wxTextCtrl>(kPortEdit);
    auto* default_port = Ctl<wxCheckBox>(kDefaultPort);
    if (wizard == nullptr || smb == nullptr || ftp == nullptr || port == nullptr ||
        default_port == nullptr || Ctl<wxTextCtrl>(kIdEdit) == nullptr)
        return false;
    port->SetValidator(wxTextValidator(wxFILTER_DIGITS));

    if (m_Shares.m_bElevate) {
        wizard->SetBitmap(LockMark());
        m_bLockShown = true;
    }
    // Asked once: it lists the computer's shares.
    m_bCanShare = m_Shares.System().CanShareWithUserAccess();
    // The answer stays in m_bCanShare because OnType needs it again each time the type changes;
    // the wizard is offered for SMB only.
    wizard->Enable(m_bCanShare);

    m_strInitialIdText = AdrFormat(u"%02d", m_Entry.GetId());
    SetField(kIdEdit, m_strInitialIdText, kIdLimit);
    SetField(kNameEdit, m_Entry.GetName(), kNameLimit);
    SetField(kServerEdit, m_Entry.m_strServerName, kServerLimit);
    SetField(kShareEdit, m_Entry.m_strShareName, kShareLimit);
    SetField(kPathEdit, m_Entry.m_strPath, kPathLimit);
    SetField(kLoginEdit, m_Entry.m_strLoginName, kLoginLimit);
    SetField(kPasswordEdit, m_Entry.m_strPassword, kPasswordLimit);
    SetField(kConfirmEdit, m_Entry.m_strPassword, kPasswordLimit);
    // The box starts ticked and is cleared only for a named entry with a port other than 21 or
    // 139. A stored 8000 clears it, so OnType and OnDefaultPort leave the number alone and the
    // field stays editable.
    default_port->SetValue(true);
    if (!m_Entry.GetName().empty()) {
        SetField(kPortEdit, Utf8ToUtf16(std::to_string(m_Entry.m_nPort)), kPortLimit);
        if (m_Entry.m_nPort != kFtpPort && m_Entry.m_nPort != kSmbPort)
            default_port->SetValue(false);
    } else {
        // An entry without a name counts as new. Its port is left blank here, but the box is still
        // ticked, so OnType fills in the port of the type.
        SetField(kPortEdit, u"", kPortLimit);
    }
    const bool is_smb = m_Entry.m_nServerType != 0;
    (is_smb ? smb : ftp)->SetValue(true);
    OnType(is_smb);

    SetBigIcon(kIcon);
    UpdateCaption();
    OnSpecifyId();
    OnDefaultPort();
    // A server id other than 0 means the share data is tied to an entry. The snapshot comes from
    // the fields and not from m_Entry, so that OnOK compares like with like: for FTP, OnType has
    // already emptied the share field.
    if (m_Share.m_nServerId != 0)
        TakeSnapshot({FieldText(kServerEdit), FieldText(kShareEdit), FieldText(kPathEdit),
                      FieldText(kLoginEdit), FieldText(kPasswordEdit)});
    else
        m_bSnapshot = false;

    smb->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnType(true); });
    ftp->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnType(false); });
    default_port->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDefaultPort(); });
    wizard->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizard(); });
    BindIdNameFields(
        *this, kSpecifyId, kIdEdit, kNameEdit, [this] { OnSpecifyId(); },
        [this] { UpdateCaption(); });
    return true;
}

void CDlgKvoServerMember::UpdateCaption() {
    const std::u16string caption =
        IdNameCaption(kCaption, FieldText(kNameEdit), FieldText(kIdEdit));
    SetTitle(kv::ui::ShowableWx(kv::ui::ToWxUnits(caption)));
}

// Switching to FTP empties the share name, and switching back does not restore it, so it has to be
// entered again before OnOK accepts an SMB entry. The port follows the type only while the default
// box is ticked; a port of the user's own survives the switch.
void CDlgKvoServerMember::OnType(bool smb) {
    if (wxWindow* wizard = Control(kWizard))
        wizard->Enable(smb && m_bCanShare);
    if (wxWindow* share = Control(kShareEdit)) {
        if (!smb)
            SetField(kShareEdit, u"", kShareLimit);
        share->Enable(smb);
    }
    auto* default_port = Ctl<wxCheckBox>(kDefaultPort);
    if (default_port != nullptr && default_port->GetValue())
        SetField(kPortEdit, smb ? u"139" : u"21", kPortLimit);
}

// Ticking the box replaces the typed port and locks the field. Unticking only unlocks it, so the
// default number stays as a starting point.
void CDlgKvoServerMember::OnDefaultPort() {
    auto* default_port = Ctl<wxCheckBox>(kDefaultPort);
    wxWindow* port = Control(kPortEdit);
    if (default_port == nullptr || port == nullptr)
        return;
    if (default_port->GetValue()) {
        SetField(kPortEdit, IsSmb() ? u"139" : u"21", kPortLimit);
        port->Disable();
    } else {
        port->Enable();
    }
}

void CDlgKvoServerMember::OnSpecifyId() {
    SwitchIdEdit(kSpecifyId, kIdEdit, m_strInitialIdText, kIdLimit);
}

void CDlgKvoServerMember::TakeSnapshot(const WizardResult& r) {
    m_bSnapshot = true;
    m_Snapshot = r;
}

// Gives the wizard's values to the fields, not to the entry; they reach the entry through OnOK
// like typed ones.
void CDlgKvoServerMember::OnWizard() {
    // The elevated object is created once and kept in m_Shares, so a later click reuses it.
    // Without it the wizard does not start.
    if (m_Shares.m_bElevate && !m_Shares.m_pEasySetting) {
        m_Shares.m_pEasySetting = m_Shares.System().CreateElevated(this);
        if (!m_Shares.m_pEasySetting)
            return;
    }
    WizardResult r;
    if (!m_RunWizard || !m_RunWizard(this, m_Share, r))
        return;
    SetField(kServerEdit, r.server, kServerLimit);
    SetField(kShareEdit, r.share, kShareLimit);
    SetField(kPathEdit, r.path, kPathLimit);
    SetField(kLoginEdit, r.login, kLoginLimit);
    SetField(kPasswordEdit, r.password, kPasswordLimit);
    // The confirmation gets the same password, or OnOK would refuse the pair.
    SetField(kConfirmEdit, r.password, kPasswordLimit);
    // From here on, changing any of the five values makes OnOK release the share data.
    TakeSnapshot(r);
}

// A failed check returns with the dialog still open. The checks up to the duplicate question work
// on local copies, so the entry is not touched before they are all passed.
void CDlgKvoServerMember::OnOK() {
    std::u16string id_text, name, server, share, path, login, password, confirm, port_text;
    if (!ReadField(kIdEdit, id_text) || !ReadField(kNameEdit, name) ||
        !ReadField(kServerEdit, server) || !ReadField(kShareEdit, share) ||
        !ReadField(kPathEdit, path) || !ReadField(kLoginEdit, login) ||
        !ReadField(kPasswordEdit, password) || !ReadField(kConfirmEdit, confirm) ||
        !ReadField(kPortEdit, port_text))
        return;
    const bool smb = IsSmb();
    // Path, login name and password may stay empty, and the share name is demanded for SMB only.
    if (!AllFilledIn({{id_text.empty(), dlg_string::kAddressId},
                      {name.empty(), dlg_string::kName},
                      {server.empty(), kServerName},
                      {smb && share.empty(), kShareName},
                      {port_text.empty(), kPortNumber}}))
        return;
    const int id = LeadingNumber(id_text);
    if (!IdInRange(id, kHighestId, kIdEdit) || !CharsAllowed(name, dlg_string::kName, kNameEdit) ||
        !CharsAllowed(server, kServerName, kServerEdit,
                      {input_kind::kLetterOrDigit, u".-:", dlg_string::kHintHost}) ||
        !CharsAllowed(share, kShareName, kShareEdit) || !CharsAllowed(path, kPath, kPathEdit) ||
        !CharsAllowed(login, kLoginName, kLoginEdit) ||
        !CharsAllowed(password, kLoginPassword, kPasswordEdit))
        return;
    const long port = LeadingNumber(port_text);
    // The length is tested as well as the value, so text of more than five characters is refused
    // whatever number it starts with.
    if (!PortAllowed(smb, port) || port_text.size() > kPortLimit) {
        Box(smb ? kSmbPortRange : kFtpPortRange, kv::ui::MB_OK);
        FailField(kPortEdit);
        return;
    }
    if (password != confirm) {
        Box(kBadPassword, kv::ui::MB_OK);
        FailField(kPasswordEdit);
        return;
    }
    // Looks for another entry with both the same name and the same server; one of the two alone is
    // no match. The entry's own old id is skipped, or an unchanged entry would match itself. A
    // nonzero return from GetServerMember means there is nothing to compare under that id.
    for (int other = 1; other <= kHighestId; ++other) {
        if (other == m_nStartId)
            continue;
        CAdrMemberKvoServer e;
        if (m_Book.GetServerMember(uint16_t(other), &e, nullptr) != 0)
            continue;
        if (e.GetName() == name && e.m_strServerName == server) {
            if (Box(kSameServer, kv::ui::MB_YESNO) != kv::ui::IDYES)
                return;
            // One Yes is enough: further duplicates are not asked about.
            break;
        }
    }
    try {
        m_Entry.SetId(uint16_t(id));
        m_Entry.SetName(name);
    } catch (int) {
        // Cannot happen after the range check.
    }
    m_Entry.m_nServerType = smb ? CAdrMemberKvoServer::kTypeSmb : CAdrMemberKvoServer::kTypeFtp;
    m_Entry.m_strServerName = server;
    // FTP keeps the stored share name: the field only shows it empty.
    if (smb)
        m_Entry.m_strShareName = share;
    m_Entry.m_strPath = path;
    m_Entry.m_strLoginName = login;
    m_Entry.m_strPassword = password;
    m_Entry.m_nPort = uint16_t(port);
    CAdrMemberKvoServer taken;
    if (m_Entry.GetId() != m_nStartId &&
        m_Book.GetServerMember(m_Entry.GetId(), &taken, nullptr) == 0 &&
        Box(dlg_string::kIdTaken, kv::ui::MB_OKCANCEL) != kv::ui::IDOK)
        return;
    // All five values must equal the snapshot, and without a snapshot the result is false. If the
    // wizard left the path "scan" and the user made it "scan2", the server id becomes 0 and the
    // share data is no longer tied to the entry. Otherwise it takes the id just chosen, so the tie
    // follows a renumbered entry.
    const bool as_wizard = m_bSnapshot && server == m_Snapshot.server &&
                           share == m_Snapshot.share && path == m_Snapshot.path &&
                           login == m_Snapshot.login && password == m_Snapshot.password;
    m_Share.m_nServerId = as_wizard ? m_Entry.GetId() : 0;
    EndDialog(kv::ui::IDOK);
}
