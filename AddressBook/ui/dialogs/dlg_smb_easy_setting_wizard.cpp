/*
 * Turns a save folder or a network path into the server, share, path and login of an address
 * entry, over up to three wizard pages. The pages pass their state on through the wizard object:
 * step 1 fills m_Result, the folder to share and two flags, step 2 puts in the login the user
 * types, and step 3 lists the outcome. m_bAutoShare picks the route: when set, step 1 supplies a
 * scan user's login and leads straight to step 3; when clear, step 2 comes between. A page's
 * OnNext runs before the wizard asks for the next page, so the route is settled by then. The share
 * data is written only on Finish, and only with Auto Share on.
 */
#include "AddressBook/ui/dialogs/dlg_smb_easy_setting_wizard.h"

#include <sys/stat.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <iterator>
#include <type_traits>

#include "AddressBook/model/adr_share_data.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/share/quillmere_shares.h"
#include "AddressBook/share/share_functions.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/drag_edit.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"
#include "AddressBook/ui/quillmere_res.h"
#include "base/ascii.h"
#include "platform/ui/folder_dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/lang_template_wx.h"
#include "platform/ui/list_column_width.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

// The share limit is also tested on names that come from the computer's share list or a network
// path, since those were not typed into a limited field.
constexpr size_t kFolderLimit = 259, kShareLimit = 32, kLoginLimit = 20, kPasswordLimit = 32;

constexpr char kCaption[] = "Address Settings Wizard";
constexpr uint32_t kTooLongShare = 61333; // "You cannot specify a shared folder when ..."
constexpr uint32_t kShareTaken = 114;     // "Cannot set up Shared Name. Already exists."
constexpr uint32_t kPasswordsDiffer = 61332;
constexpr uint32_t kSaveInTitle = 106;   // "Save In Folder"
constexpr uint32_t kSharedTitle = 61318; // "Shared Folder"
constexpr uint32_t kShareNameField = 61223;
constexpr uint32_t kLoginField = 61225;
constexpr uint32_t kPasswordField = 61319;

// The confirmation: its columns' titles, the items of its rows, in order,
// and the texts from a fixed set that their settings show.
constexpr uint32_t kItemTitle = 107, kSettingTitle = 108; // "Item", "Setting"
// The order must match the settings array in step 3's OnActivate, row for row. The static_assert
// there compares only the counts, so a swapped pair would compile and show settings beside the
// wrong items.
constexpr uint32_t kConfirmedItems[] = {133, 61223, 61224, 61225, 61319, 61320, 61321, 61322};
constexpr uint32_t kHiddenPassword = 61324; // "********"
constexpr uint32_t kAutoShareOn = 61326, kAutoShareOff = 61327;
constexpr uint32_t kScanUserCreated = 61328, kScanUserOn = 61329, kScanUserOff = 61330;
// Used only to measure the Setting column when step 3 is built. A fixed text added to the list's
// settings belongs here too, so that the column starts wide enough for it.
constexpr uint32_t kFixedSettings[] = {kHiddenPassword,  kAutoShareOn, kAutoShareOff,
                                       kScanUserCreated, kScanUserOn,  kScanUserOff};

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path or a
// failing stat gives false.
bool IsFolder(const std::u16string& path) {
    struct stat st;
    return !path.empty() && ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders of save_in below shared, joined by backslashes as the device
// takes them; false when save_in is not inside shared. Both are compared
// as the file system resolves them, exactly.
bool RestBelow(const std::u16string& save_in, const std::u16string& shared, std::u16string& rest) {
    // With save_in /srv/scans/in and shared /srv, the prefix is "/srv/" and rest becomes
    // "scans\in".
    const std::string inner = CanonicalFolder(Utf16ToUtf8(save_in));
    const std::string outer = CanonicalFolder(Utf16ToUtf8(shared));
    rest.clear();
    // A side that could not be resolved matches nothing, and rest is already empty by then.
    if (inner.empty() || outer.empty())
        return false;
    // The shared folder itself counts as inside, with an empty rest: the scans go to the root of
    // the share.
    if (inner == outer)
        return true;
    // The closing slash keeps /srv/scan2 from passing as a folder below /srv/scan. The root
    // already ends in one, and a second would match nothing.
    const std::string prefix = outer == "/" ? outer : outer + "/";
    if (inner.compare(0, prefix.size(), prefix) != 0)
        return false;
    rest = Utf8ToUtf16(inner.substr(prefix.size()));
    for (char16_t& c : rest)
        if (c == u'/')
            c = u'\\';
    return true;
}

// Equal texts match even when the folder cannot be resolved. Different texts match only when both
// resolve to the same folder; the test for an empty ra keeps two unresolvable folders from
// counting as one.
bool SameFolder(const std::u16string& a, const std::u16string& b) {
    if (a == b)
        return true;
    const std::string ra = CanonicalFolder(Utf16ToUtf8(a));
    return !ra.empty() && ra == CanonicalFolder(Utf16ToUtf8(b));
}

// Takes off slashes of both kinds but leaves the last character, so "/srv/in//" becomes "/srv/in"
// while "/" stays "/".
std::u16string WithoutTrailingSlash(std::u16string s) {
    while (s.size() > 1 && (s.back() == u'/' || s.back() == u'\\'))
        s.pop_back();
    return s;
}

bool EndsWithColon(const std::u16string& s) {
    return !s.empty() && s.back() == u':';
}

} // namespace

// The wizard.

CDlgSMBEasySettingWizard::CDlgSMBEasySettingWizard(wxWindow* parent, CAdrShareData& share,
                                                   CQuillmereShares& shares)
    : m_Share(share), m_Shares(shares), m_pParent(parent) {}

CDlgSMBEasySettingWizard::~CDlgSMBEasySettingWizard() = default;

CShareSystem& CDlgSMBEasySettingWizard::System() const {
    return m_Shares.System();
}

// The pages are built once; DoModal calls this again without harm after a caller has already built
// them.
bool CDlgSMBEasySettingWizard::Create() {
    if (m_bCreated)
        return m_pStep1 != nullptr;
    m_bCreated = true;
    // The help button is made inside wxWizard::Create, so the style has to be set before that
    // call.
    SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
    // The pages' caption: the desktop's wizards show no caption of a page.
    if (!wxWizard::Create(m_pParent, wxID_ANY, kCaption))
        return false;
    // The pages are child windows of the wizard, which destroys them with itself; the pointers
    // here do not own them.
    m_pStep1 = new CDlgSMBEasySettingStep1(*this);
    m_pStep2 = new CDlgSMBEasySettingStep2(*this);
    m_pStep3 = new CDlgSMBEasySettingStep3(*this);
    if (!m_pStep1->Loaded() || !m_pStep2->Loaded() || !m_pStep3->Loaded())
        return false;
    // Only step 2 has fixed neighbours. Step 1 overrides GetNext and step 3 overrides GetPrev to
    // follow m_bAutoShare. Step 1's null previous page and step 3's null next page mark the ends,
    // and wxWizard shows Finish where there is no next page.
    m_pStep2->m_pPrev = m_pStep1;
    m_pStep2->m_pNext = m_pStep3;
    // All three are added because the chain from step 1 reaches step 2 only with Auto Share off,
    // and the window needs room for each of them.
    GetPageAreaSizer()->Add(m_pStep1);
    GetPageAreaSizer()->Add(m_pStep2);
    GetPageAreaSizer()->Add(m_pStep3);

    // Before the wizard asks the page where Next leads: step 1 decides it.
    Bind(wxEVT_WIZARD_BEFORE_PAGE_CHANGED, [this](wxWizardEvent& e) {
        auto* page = dynamic_cast<CEasySettingPage*>(e.GetPage());
        // Only forward moves are checked, so Back works from a page with unfinished input. The
        // veto keeps the page open after OnNext has shown its message.
        if (page != nullptr && e.GetDirection() && !page->OnNext())
            e.Veto();
    });
    Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent& e) {
        if (auto* page = dynamic_cast<CEasySettingPage*>(e.GetPage()))
            page->OnActivate();
        // Needed even when the page set no buttons itself, because whether Back is visible depends
        // on the page that is now current.
        ApplyButtons();
    });
    // wxWizard sends this event on Finish and not on Cancel, so a cancelled run leaves the entry's
    // share data as it was.
    Bind(wxEVT_WIZARD_FINISHED, [this](wxWizardEvent&) { OnFinish(); });
    Bind(wxEVT_WIZARD_HELP, [this](wxWizardEvent& e) {
        if (auto* page = dynamic_cast<CEasySettingPage*>(e.GetPage()))
            kv::ui::ShowHelp(
                {true, CQuillmereDialog::HelpBook(), kv::ui::HH_HELP_CONTEXT, page->HelpContext()});
    });
    return true;
}

int CDlgSMBEasySettingWizard::DoModal() {
    if (!Create())
        return -1;
    return RunWizard(m_pStep1) ? kFinished : kv::ui::IDCANCEL;
}

// The mask is kept so that ApplyButtons can apply it again after a page change.
void CDlgSMBEasySettingWizard::SetWizardButtons(int buttons) {
    m_nButtons = buttons;
    ApplyButtons();
}

// wxWizard has one button for both Next and Finish, so either bit enables it. Back is hidden on
// step 1 and elsewhere only enabled or disabled.
void CDlgSMBEasySettingWizard::ApplyButtons() {
    if (wxWindow* back = FindWindow(wxID_BACKWARD)) {
        back->Show(GetCurrentPage() != m_pStep1);
        back->Enable((m_nButtons & kBack) != 0);
    }
    if (wxWindow* next = FindWindow(wxID_FORWARD))
        next->Enable((m_nButtons & (kNext | kFinish)) != 0);
}

// Sends the button's own event, so the move passes the same OnNext check as a click. True means
// that the event was sent; the page may still have refused to move on.
bool CDlgSMBEasySettingWizard::GoNext() {
    auto* next = dynamic_cast<wxButton*>(FindWindow(wxID_FORWARD));
    if (next == nullptr || !next->IsEnabled())
        return false;
    wxCommandEvent e(wxEVT_BUTTON, wxID_FORWARD);
    e.SetEventObject(next);
    next->GetEventHandler()->ProcessEvent(e);
    return true;
}

// Also asks whether the button is shown, since Back is hidden on step 1 and may still be enabled
// there.
bool CDlgSMBEasySettingWizard::GoBack() {
    auto* back = dynamic_cast<wxButton*>(FindWindow(wxID_BACKWARD));
    if (back == nullptr || !back->IsEnabled() || !back->IsShown())
        return false;
    wxCommandEvent e(wxEVT_BUTTON, wxID_BACKWARD);
    e.SetEventObject(back);
    back->GetEventHandler()->ProcessEvent(e);
    return true;
}

// With Auto Share off the share data stays untouched and the caller takes what it needs from
// Result().
void CDlgSMBEasySettingWizard::OnFinish() {
    if (!m_bAutoShare)
        return;
    CAdrShareData& s = m_Share;
    // The wizard makes no share itself: m_bShared is 0 and m_bAutoShare carries the request.
    s.m_bShared = 0;
    s.m_bAutoShare = 1;
    s.m_bCreateUser = m_bScanUser ? 1 : 0;
    s.m_strComputerName = m_Result.m_strServerName;
    s.m_strShareName = m_Result.m_strShareName;
    s.m_strLocalFolder = m_strFolderToShare;
    s.m_strPath = m_Result.m_strPath;
    s.m_strUserName = m_Result.m_strLoginName;
    s.m_strPassword = m_Result.m_strPassword;
    // Fills the document's scan user only when it has none, so an existing login and password are
    // not replaced.
    if (m_bScanUser && m_Shares.m_strScanUser.empty()) {
        m_Shares.m_strScanUser = m_Result.m_strLoginName;
        m_Shares.m_strScanPassword = m_Result.m_strPassword;
    }
}

// The pages' common part.

CEasySettingPage::CEasySettingPage(CDlgSMBEasySettingWizard& wizard, uint32_t template_id,
                                   uint32_t title, uint32_t subtitle, uint32_t help_context)
    : wxWizardPage(&wizard), m_Wizard(wizard), m_nHelpContext(help_context) {
    // Held as a member because AttachDragEdit needs the resource again after this constructor is
    // done.
    m_pResource = quillmere_res::Template(template_id);
    // Leaving here or below keeps m_pBody null. Loaded() then tells the derived constructors to
    // stop and Create to fail.
    if (!m_pResource)
        return;
    m_pBody = m_pResource->LoadPanel(this, kv::ui::TemplateName(template_id));
    if (m_pBody == nullptr)
        return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pBody, 1, wxEXPAND);
    SetSizer(sizer);
    if (auto* t = Ctl<wxStaticText>(1040)) {
        t->SetLabel(kv::ui::ToWxUnits(AdrLoadString(title)));
        t->SetFont(t->GetFont().Bold());
    }
    if (auto* t = Ctl<wxStaticText>(1041))
        t->SetLabel(kv::ui::ToWxUnits(AdrLoadString(subtitle)));
}

CEasySettingPage::~CEasySettingPage() = default;

wxWindow* CEasySettingPage::Control(int number) const {
    return quillmere_res::Control(const_cast<CEasySettingPage*>(this), number);
}

// ChangeValue sends no wxEVT_TEXT, unlike SetValue, so filling a field does not run its change
// handler. Code that sets a field must call the handler or UpdateNext itself, as OnBrowse and
// OnUseSaveIn do.
void CEasySettingPage::SetText(int number, const std::u16string& text) {
    if (auto* edit = Ctl<wxTextCtrl>(number))
        edit->ChangeValue(kv::ui::ToWxUnits(text));
}

// A missing control reads the same as an empty field.
std::u16string CEasySettingPage::Text(int number) const {
    auto* edit = Ctl<wxTextCtrl>(number);
    return edit ? kv::ui::FromWxUnits(edit->GetValue()) : std::u16string();
}

int CEasySettingPage::Box(uint32_t message_id, uint32_t style) {
    return DoMessageBox(this, message_id, AdrLoadString(message_id), style);
}

// Has to run before anything looks up the field by its number, as the template holds only a
// placeholder until the edit is attached. If attaching fails, the edit is destroyed again so that
// no stray control stays on the page.
void CEasySettingPage::AttachDragEdit(int number) {
    auto* edit = new CDragEdit(m_pBody, wxID_ANY);
    const wxString name = wxString::Format("IDC_%d", number);
    if (!m_pResource->AttachUnknownControl(name, edit, m_pBody)) {
        edit->Destroy();
        return;
    }
    edit->SetName(name);
}

// Step 1: where the scans go.

CDlgSMBEasySettingStep1::CDlgSMBEasySettingStep1(CDlgSMBEasySettingWizard& wizard)
    : CEasySettingPage(wizard, 184, 61303, 61304, 1014) {
    if (!Loaded())
        return;
    // Comes first, because the length limits and the bindings below need the real edits in place.
    AttachDragEdit(kSaveIn);
    AttachDragEdit(kShared);
    for (int n : {kSaveIn, kShared})
        if (auto* e = Ctl<wxTextCtrl>(n))
            e->SetMaxLength(kFolderLimit);
    if (auto* e = Ctl<wxTextCtrl>(kShareName))
        e->SetMaxLength(kShareLimit);
    // SetValue on a checkbox sends no event, so neither click handler runs here. The two ticks
    // agree with the wizard's starting m_bAutoShare of true.
    Check(kUseSaveIn, true);
    Check(kAutoShare, true);
    if (wxWindow* w = Control(kSaveIn))
        w->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSaveInChange(); });
    if (wxWindow* w = Control(kShared))
        w->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSharedChange(); });
    if (wxWindow* w = Control(kShareName))
        w->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            Clean(kShareName);
            UpdateNext();
        });
    if (wxWindow* w = Control(kUseSaveIn))
        w->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseSaveIn(); });
    if (wxWindow* w = Control(kAutoShare))
        w->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoShareClick(); });
    if (wxWindow* w = Control(kSaveInBrowse))
        w->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(kSaveIn); });
    if (wxWindow* w = Control(kSharedBrowse))
        w->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(kShared); });
    // With the save-in box ticked the shared folder only mirrors the save-in folder, so it starts
    // read-only and without Browse.
    Editable(kShared, false);
    Enable(kSharedBrowse, false);
}

bool CDlgSMBEasySettingStep1::Checked(int number) const {
    auto* c = Ctl<wxCheckBox>(number);
    return c != nullptr && c->GetValue();
}

void CDlgSMBEasySettingStep1::Check(int number, bool on) {
    if (auto* c = Ctl<wxCheckBox>(number))
        c->SetValue(on);
}

void CDlgSMBEasySettingStep1::Editable(int number, bool editable) {
    if (auto* e = Ctl<wxTextCtrl>(number))
        e->SetEditable(editable);
}

void CDlgSMBEasySettingStep1::Enable(int number, bool on) {
    if (wxWindow* w = Control(number))
        w->Enable(on);
}

// Drops the control characters 1 to 31 and 127, which can come in by pasting: "sc", a tab and "an"
// become "scan". The field is written back only when something was dropped, so ordinary typing
// does not disturb the caret.
void CDlgSMBEasySettingStep1::Clean(int field) {
    const std::u16string text = Text(field);
    std::u16string clean;
    for (char16_t c : text)
        if (!(c >= 1 && c <= 31) && c != 127)
            clean += c;
    if (clean != text)
        SetText(field, clean);
}

// Keeps a name that already stands for this computer and replaces an empty one or the server left
// over from a network path.
void CDlgSMBEasySettingStep1::SetComputerToThis() {
    CShareSystem& system = m_Wizard.System();
    if (m_strComputer.empty() || !system.IsLocalServer(m_strComputer))
        m_strComputer = system.GetLocalComputerName();
}

// Empties all three fields together, so no part of the refused choice stays behind. Callers must
// read the fields again afterwards and set the state of the controls themselves.
void CDlgSMBEasySettingStep1::TooLong() {
    Box(kTooLongShare, kv::ui::MB_OK);
    SetText(kSaveIn, u"");
    SetText(kShared, u"");
    SetText(kShareName, u"");
}

void CDlgSMBEasySettingStep1::OnActivate() {
    if (wxWindow* w = Control(kShared))
        w->Enable(false);
    Enable(kSharedBrowse, false);
    UpdateNext();
}

// Sorts the new text into three cases: a network path, a local folder that is already shared, and
// a local folder that is not. Each case sets boxes, fields and computer name to match, and
// UpdateNext then judges the result.
void CDlgSMBEasySettingStep1::OnSaveInChange() {
    // m_bInChange also holds off OnSharedChange, so the updates made below cannot start another
    // round.
    if (m_bInChange)
        return;
    m_bInChange = true;
    Clean(kSaveIn);
    const std::u16string save_in = Text(kSaveIn);
    if (IsNetworkFolder(save_in)) {
        std::u16string server, share, rest;
        SplitUncPath(save_in, server, share, rest);
        SetText(kShared, u"");
        if (share.size() > kShareLimit) {
            TooLong();
            Check(kUseSaveIn, true);
            Check(kAutoShare, true);
            Enable(kShared, true);
            Editable(kShared, false);
            Enable(kSharedBrowse, false);
            Enable(kAutoShare, true);
            Enable(kShareName, true);
            Editable(kShareName, true);
            Enable(kUseSaveIn, false);
        } else {
            // The path already names a share on another computer, so there is nothing to create.
            // The share name comes from the path and is locked, the server becomes the entry's
            // computer, and with Auto Share off step 2 will ask for the login.
            Check(kUseSaveIn, false);
            Check(kAutoShare, false);
            SetText(kShareName, share);
            Editable(kShareName, false);
            Enable(kUseSaveIn, false);
            Enable(kAutoShare, false);
            Enable(kShared, false);
            Enable(kSharedBrowse, false);
            m_strComputer = server;
            m_Wizard.m_bAutoShare = false;
            m_bNetwork = true;
        }
        m_bInChange = false;
        UpdateNext();
        return;
    }
    // Coming back from a network path to a local one, the boxes it cleared are ticked again and
    // its share name is removed, so that it cannot pass for a local share.
    if (m_bNetwork) {
        Check(kUseSaveIn, true);
        Check(kAutoShare, true);
        SetText(kShared, u"");
        SetText(kShareName, u"");
        m_bNetwork = false;
    }
    // One listing of the shares for the whole change.
    std::vector<ShareEntry> shares;
    m_Wizard.System().ListShares(shares);
    // An empty name means that no share in the list belongs to this folder.
    const std::u16string name = ShareNameOfPath(shares, save_in);
    if (name.size() > kShareLimit) {
        TooLong();
        Check(kUseSaveIn, true);
        Check(kAutoShare, true);
        Enable(kShared, true);
        Editable(kShared, false);
        Enable(kSharedBrowse, false);
        Enable(kAutoShare, true);
        Editable(kShareName, true);
    } else if (!name.empty()) {
        // The folder is shared already, so its name is taken over and locked and Auto Share is
        // switched off. The path is emptied because the scans go to the root of that share.
        Enable(kUseSaveIn, false);
        Editable(kShared, false);
        Enable(kSharedBrowse, false);
        Check(kAutoShare, false);
        Enable(kAutoShare, false);
        SetText(kShareName, name);
        Editable(kShareName, false);
        Check(kUseSaveIn, true);
        SetComputerToThis();
        SetText(kShared, save_in);
        m_Wizard.m_bAutoShare = false;
        m_Wizard.m_Result.m_strPath.clear();
    } else {
        SetComputerToThis();
        // m_bScanUser is still set when the user came back from step 3 on the Auto Share route.
        // The box is then ticked and locked, so the save-in folder itself is the one to share.
        if (m_Wizard.m_bScanUser) {
            Check(kUseSaveIn, true);
            Enable(kUseSaveIn, false);
        } else {
            Enable(kUseSaveIn, true);
        }
        Enable(kShared, true);
        // Ticked, the shared folder follows every change of the save-in folder; cleared, the
        // user's own entry stays as it is.
        if (Checked(kUseSaveIn)) {
            Editable(kShared, false);
            Enable(kSharedBrowse, false);
            SetText(kShared, save_in);
        } else {
            Editable(kShared, true);
            Enable(kSharedBrowse, true);
        }
        // Gets the same listing, so both lookups see the same shares.
        SharedFolderSearch(shares);
    }
    m_bInChange = false;
    UpdateNext();
}

void CDlgSMBEasySettingStep1::OnSharedChange() {
    if (m_bInChange)
        return;
    Clean(kShared);
    std::vector<ShareEntry> shares;
    m_Wizard.System().ListShares(shares);
    SharedFolderSearch(shares);
    UpdateNext();
}

// Settles the share name, the Auto Share box and the path from the shared folder. Both
// OnSaveInChange and OnSharedChange end up here, each with a fresh listing.
void CDlgSMBEasySettingStep1::SharedFolderSearch(const std::vector<ShareEntry>& shares) {
    const std::u16string shared = Text(kShared);
    const std::u16string save_in = Text(kSaveIn);
    const std::u16string name = ShareNameOfPath(shares, shared);
    if (name.size() > kShareLimit) {
        Check(kAutoShare, true);
        TooLong();
        Enable(kAutoShare, true);
        Enable(kShareName, true);
        Editable(kShareName, true);
    } else if (!name.empty()) {
        Check(kAutoShare, false);
        Enable(kAutoShare, false);
        SetText(kShareName, name);
        Editable(kShareName, false);
        SetComputerToThis();
        m_Wizard.m_Result.m_strPath.clear();
    } else {
        // The folder has no share yet, so a new one is proposed under a generated name. This
        // happens on each change of either folder and replaces a name the user typed before.
        // Without a save-in folder the name stays empty, which keeps Next off.
        Check(kAutoShare, true);
        Enable(kAutoShare, true);
        Editable(kShareName, true);
        std::u16string made;
        if (!Text(kSaveIn).empty()) {
            // The names in use are handed over with the request for a new one.
            std::vector<std::u16string> names;
            for (const ShareEntry& s : shares)
                names.push_back(s.name);
            made = GenerateShareName(names, m_Wizard.System().m_Random);
        }
        SetText(kShareName, made);
    }
    std::u16string rest;
    // Read again because TooLong may have emptied the fields since the start of the method.
    const std::u16string now_shared = Text(kShared);
    const std::u16string now_save_in = Text(kSaveIn);
    if (!now_shared.empty() && !now_save_in.empty() && RestBelow(now_save_in, now_shared, rest))
        m_Wizard.m_Result.m_strPath = rest;
    else
        m_Wizard.m_Result.m_strPath.clear();
    (void)save_in;
}

void CDlgSMBEasySettingStep1::OnUseSaveIn() {
    // Ticking copies the save-in folder; clearing the box empties the shared folder for the user
    // to fill in.
    if (Checked(kUseSaveIn)) {
        Editable(kShared, false);
        Enable(kSharedBrowse, false);
        SetText(kShared, Text(kSaveIn));
    } else {
        Editable(kShared, true);
        Enable(kSharedBrowse, true);
        SetText(kShared, u"");
        Check(kAutoShare, true);
    }
    // Called directly, as SetText sends no event. It looks up the new folder and refreshes Next.
    OnSharedChange();
}

// Switched on, a new share name is generated; switched off, the field is emptied for the user to
// name a share.
void CDlgSMBEasySettingStep1::OnAutoShareClick() {
    m_Wizard.m_bAutoShare = Checked(kAutoShare);
    SetText(kShareName, m_Wizard.m_bAutoShare ? m_Wizard.System().GenerateShareName() : u"");
    UpdateNext();
}

// A cancelled dialog leaves the field alone. A chosen folder goes through the same handler as
// typed text, called by hand because SetText does not trigger it.
void CDlgSMBEasySettingStep1::OnBrowse(int field) {
    kv::ui::FolderRequest request;
    request.title = Utf16ToUtf8(AdrLoadString(field == kSaveIn ? kSaveInTitle : kSharedTitle));
    request.initial_folder = Utf16ToUtf8(Text(field));
    request.flags = kv::ui::BIF_RETURNONLYFSDIRS | kv::ui::BIF_NEWDIALOGSTYLE;
    request.owner = this;
    std::string chosen;
    if (!kv::ui::BrowseForFolder(request, chosen))
        return;
    SetText(field, Utf8ToUtf16(chosen));
    if (field == kSaveIn)
        OnSaveInChange();
    else
        OnSharedChange();
}

// Next needs a computer name, a save-in folder and a valid share name of 1 to 32 characters. A
// local save-in folder must also exist; with the box cleared, the shared folder must exist and
// contain it. A network path is not looked up, only its share name is tested.
void CDlgSMBEasySettingStep1::UpdateNext() {
    const std::u16string save_in = Text(kSaveIn);
    const std::u16string shared = Text(kShared);
    const std::u16string share = Text(kShareName);
    const bool network = IsNetworkFolder(save_in);
    bool ok = !m_strComputer.empty() && !save_in.empty();
    if (ok && !network)
        ok = IsFolder(save_in) && !EndsWithColon(save_in);
    if (ok && !network && !Checked(kUseSaveIn)) {
        std::u16string rest;
        ok = !shared.empty() && RestBelow(save_in, shared, rest) && IsFolder(shared) &&
             !EndsWithColon(shared);
    }
    ok = ok && !share.empty() && share.size() <= kShareLimit && IsValidShareName(share);
    m_Wizard.SetWizardButtons(ok ? CDlgSMBEasySettingWizard::kNext : 0);
}

bool CDlgSMBEasySettingStep1::OnNext() {
    CDlgSMBEasySettingWizard& w = m_Wizard;
    const std::u16string save_in = Text(kSaveIn);
    const std::u16string share = Text(kShareName);
    const bool network = IsNetworkFolder(save_in);
    // The save-in folder given as the folder to share is the save-in
    // folder shared itself, as with the box ticked.
    const bool whole = Checked(kUseSaveIn) || (!network && SameFolder(save_in, Text(kShared)));
    // The folder that the share must stand for, used below to tell a reused share from a clash.
    const std::u16string shared_at_next = whole ? save_in : Text(kShared);
    // Taken from the box, since the field handlers often change the box without the flag. GetNext
    // reads the flag right after this method.
    w.m_bAutoShare = Checked(kAutoShare);
    if (!network) {
        // A name in use is refused only when it belongs to another folder. If "scans" shares
        // /srv/a, choosing /srv/b under that name is stopped, while /srv/a/ is accepted. The
        // second comparison ignores ASCII case and closing slashes, for paths that do not resolve
        // to the same folder.
        const std::u16string existing =
            w.System().GetLocalSharePath(w.System().GetLocalComputerName(), share);
        if (!existing.empty() && !SameFolder(existing, shared_at_next) &&
            !kv::ascii_equal_nocase(WithoutTrailingSlash(existing),
                                    WithoutTrailingSlash(shared_at_next))) {
            Box(kShareTaken, kv::ui::MB_OK);
            return false;
        }
    }
    if (!CheckInputChars(share, u"", input_kind::kPrintable)) {
        ShowInvalidCharMessage(this, kShareNameField, dlg_string::kHintPrintable);
        return false;
    }
    std::u16string shared = shared_at_next, path;
    // For a network path the rest after the share becomes the path, and there is no local folder
    // to share.
    if (network) {
        std::u16string server, share_part;
        SplitUncPath(save_in, server, share_part, path);
        shared.clear();
    } else if (whole) {
        shared = save_in;
    } else if (!RestBelow(save_in, shared, path)) {
        path.clear();
    }
    // Written only after the checks have passed, so a refused Next leaves the earlier server and
    // share names in place.
    w.m_Result.m_strServerName = m_strComputer;
    w.m_Result.m_strShareName = share;
    w.m_Result.m_strPath = path;
    w.m_strFolderToShare = WithoutTrailingSlash(shared);
    if (w.m_bAutoShare) {
        CQuillmereShares& doc = w.m_Shares;
        // The scan user is generated once and kept in the document's shares at this point, not on
        // Finish, so a later run with Auto Share gets the same login.
        if (doc.m_strScanUser.empty())
            w.System().GenerateScanUser(doc.m_strScanUser, doc.m_strScanPassword);
        w.m_Result.m_strLoginName = doc.m_strScanUser;
        w.m_Result.m_strPassword = doc.m_strScanPassword;
        w.m_bScanUser = true;
    } else {
        // Keeps a generated login from showing up in step 2. It also means that step 2 opens empty
        // each time it is reached from here.
        w.m_Result.m_strLoginName.clear();
        w.m_Result.m_strPassword.clear();
        w.m_bScanUser = false;
    }
    return true;
}

wxWizardPage* CDlgSMBEasySettingStep1::GetNext() const {
    return m_Wizard.m_bAutoShare ? static_cast<wxWizardPage*>(m_Wizard.Step3())
                                 : static_cast<wxWizardPage*>(m_Wizard.Step2());
}

// Step 2: the login.

CDlgSMBEasySettingStep2::CDlgSMBEasySettingStep2(CDlgSMBEasySettingWizard& wizard)
    : CEasySettingPage(wizard, 185, 61305, 61306, 1015) {
    if (!Loaded())
        return;
    if (wxWindow* c = Control(kUseScanUser))
        c->Hide();
    const struct {
        int number;
        size_t limit;
    } fields[] = {{kLogin, kLoginLimit}, {kPassword, kPasswordLimit}, {kConfirm, kPasswordLimit}};
    for (const auto& f : fields)
        if (auto* e = Ctl<wxTextCtrl>(f.number)) {
            e->SetMaxLength(f.limit);
            e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButtons(); });
        }
}

// Reaching this page means that the user gives the login, so no scan user is involved. The
// password fills both fields, so that an unchanged one passes the comparison in OnNext.
void CDlgSMBEasySettingStep2::OnActivate() {
    m_Wizard.m_bScanUser = false;
    SetText(kLogin, m_Wizard.m_Result.m_strLoginName);
    SetText(kPassword, m_Wizard.m_Result.m_strPassword);
    SetText(kConfirm, m_Wizard.m_Result.m_strPassword);
    UpdateButtons();
}

// The password may be empty. Two different passwords do not switch Next off; OnNext reports them,
// so the user is not stopped halfway through typing.
void CDlgSMBEasySettingStep2::UpdateButtons() {
    const std::u16string login = Text(kLogin);
    const bool ok = !login.empty() && login.size() <= kLoginLimit && IsValidShareName(login) &&
                    Text(kPassword).size() <= kPasswordLimit &&
                    Text(kConfirm).size() <= kPasswordLimit;
    m_Wizard.SetWizardButtons(CDlgSMBEasySettingWizard::kBack |
                              (ok ? CDlgSMBEasySettingWizard::kNext : 0));
}

// Characters are checked before the two passwords are compared, and the result is written only
// when everything passes.
bool CDlgSMBEasySettingStep2::OnNext() {
    const std::u16string login = Text(kLogin), password = Text(kPassword), confirm = Text(kConfirm);
    if (!CheckInputChars(login, u"", input_kind::kPrintable)) {
        ShowInvalidCharMessage(this, kLoginField, dlg_string::kHintPrintable);
        return false;
    }
    if (!CheckInputChars(password, u"", input_kind::kPrintable) ||
        !CheckInputChars(confirm, u"", input_kind::kPrintable)) {
        ShowInvalidCharMessage(this, kPasswordField, dlg_string::kHintPrintable);
        return false;
    }
    if (password != confirm) {
        Box(kPasswordsDiffer, kv::ui::MB_OK);
        return false;
    }
    m_Wizard.m_Result.m_strLoginName = login;
    m_Wizard.m_Result.m_strPassword = password;
    return true;
}

// Step 3: the confirmation.

CDlgSMBEasySettingStep3::CDlgSMBEasySettingStep3(CDlgSMBEasySettingWizard& wizard)
    : CEasySettingPage(wizard, 186, 61307, 61308, 1016) {
    auto* list = Ctl<wxListCtrl>(kList);
    if (list == nullptr)
        return;
    // Widens the columns for the texts that are the same in every run. The values of this run are
    // not known yet; OnActivate measures those.
    kv::ui::CColumnTexts items, settings;
    items.titles = {kv::ui::ToWxUnits(AdrLoadString(kItemTitle))};
    for (uint32_t item : kConfirmedItems)
        items.cells.push_back(kv::ui::ToWxUnits(AdrLoadString(item)));
    settings.titles = {kv::ui::ToWxUnits(AdrLoadString(kSettingTitle))};
    for (uint32_t setting : kFixedSettings)
        settings.cells.push_back(kv::ui::ToWxUnits(AdrLoadString(setting)));
    list->InsertColumn(0, items.titles[0], wxLIST_FORMAT_LEFT, 150);
    list->InsertColumn(1, settings.titles[0], wxLIST_FORMAT_LEFT, 200);
    kv::ui::WidenColumn(*list, 0, items);
    kv::ui::WidenColumn(*list, 1, settings);
}

// Mirrors step 1's GetNext, so Back skips the login page whenever Next did.
wxWizardPage* CDlgSMBEasySettingStep3::GetPrev() const {
    return m_Wizard.m_bAutoShare ? static_cast<wxWizardPage*>(m_Wizard.Step1())
                                 : static_cast<wxWizardPage*>(m_Wizard.Step2());
}

void CDlgSMBEasySettingStep3::OnActivate() {
    auto* list = Ctl<wxListCtrl>(kList);
    if (list == nullptr)
        return;
    // The page is filled anew each time it is shown, as the user may have gone back and changed
    // something.
    list->DeleteAllItems();
    const CDlgSMBEasySettingWizard& w = m_Wizard;
    // Without a scan user the setting is off; with one, a nonzero m_nScanUser in the document
    // shows it as on, and zero as one to be created. The password row below always has the same
    // fixed text, so not even the password's length shows.
    const uint32_t scan_user = !w.m_bScanUser                ? kScanUserOff
                               : w.m_Shares.m_nScanUser != 0 ? kScanUserOn
                                                             : kScanUserCreated;
    // The settings of kConfirmedItems, in their order.
    const std::u16string settings[] = {
        w.m_Result.m_strServerName,
        w.m_Result.m_strShareName,
        w.m_Result.m_strPath,
        w.m_Result.m_strLoginName,
        AdrLoadString(kHiddenPassword),
        AdrLoadString(w.m_bAutoShare ? kAutoShareOn : kAutoShareOff),
        w.m_strFolderToShare,
        AdrLoadString(scan_user),
    };
    static_assert(std::extent_v<decltype(settings)> == std::size(kConfirmedItems));
    // The settings are known now, the folder and names of this share among
    // them: the column takes the widest, so that the user confirms them whole.
    kv::ui::CColumnTexts shown;
    for (long row = 0; row < long(std::size(kConfirmedItems)); ++row) {
        list->InsertItem(row, kv::ui::ToWxUnits(AdrLoadString(kConfirmedItems[row])));
        // The column is measured on the same converted text that the list shows.
        shown.cells.push_back(kv::ui::ShowableWx(kv::ui::ToWxUnits(settings[row])));
        list->SetItem(row, 1, shown.cells.back());
    }
    kv::ui::WidenColumn(*list, 1, shown);
    // Nothing on this page can be wrong, so Finish is offered at once.
    m_Wizard.SetWizardButtons(CDlgSMBEasySettingWizard::kBack | CDlgSMBEasySettingWizard::kFinish);
}
