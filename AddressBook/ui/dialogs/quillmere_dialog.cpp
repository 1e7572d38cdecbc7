/*
 * Carries a dialog from template to result. DoModal calls Create, which loads the template, binds
 * the standard buttons and runs OnInitDialog, where derived dialogs can attach controls and fill
 * fields; the modal loop then lasts until EndDialog stores the result. SetField records each text
 * beside what the control made of it, and FieldText and ReadField use that record to return
 * untouched texts exactly and to check limits. The input checks share one pattern: true lets the
 * caller go on, false means a box has been shown.
 */
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

#include <wx/checkbox.h>

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/dlg_list_ctrl.h"
#include "platform/ui/help.h"
#include "platform/ui/lang_template_wx.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

// One string shared by all dialogs, built on first use and so independent of the order in which
// static objects are initialised.
std::string& TheHelpBook() {
    static std::string book;
    return book;
}

constexpr int kHelpButton = 1080;

// The first control in template order that takes the focus, looking into
// the placeholders the dialogs fill: what a dialog focuses when it opens.
wxWindow* FirstFocusable(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown() || !child->IsEnabled() || child->IsTopLevel())
            continue;
        // Children are tried before the control itself, and a control with children is not
        // returned, so a panel does not take the focus in place of its contents.
        if (wxWindow* inner = FirstFocusable(child))
            return inner;
        if (child->GetChildren().empty() && child->CanAcceptFocus())
            return child;
    }
    return nullptr;
}

} // namespace

CQuillmereDialog::CQuillmereDialog(wxWindow* parent, uint32_t template_id, uint32_t help_context)
    : m_nTemplate(template_id), m_nHelpContext(help_context), m_pParent(parent),
      m_nResult(kv::ui::IDCANCEL) {}

CQuillmereDialog::~CQuillmereDialog() = default;

void CQuillmereDialog::SetHelpBook(const std::string& book) {
    TheHelpBook() = book;
}

const std::string& CQuillmereDialog::HelpBook() {
    return TheHelpBook();
}

bool CQuillmereDialog::Create() {
    // Kept in a member because AttachList and AttachEdit need the resource during OnInitDialog.
    m_pResource = quillmere_res::Template(m_nTemplate);
    if (!m_pResource ||
        !m_pResource->LoadDialog(this, m_pParent, kv::ui::TemplateName(m_nTemplate)))
        return false;
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // The close box takes the same path as Cancel. The event is not skipped, so the default close
    // handling does not run as well.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    if (wxWindow* help = Control(kHelpButton))
        help->Bind(wxEVT_BUTTON, &CQuillmereDialog::OnHelp, this);
    if (!OnInitDialog())
        return false;
    // Sized after OnInitDialog, so that controls attached there count towards the smallest size.
    GetSizer() ? GetSizer()->SetSizeHints(this) : Fit();
    return true;
}

int CQuillmereDialog::DoModal() {
    if (!Create())
        return -1;
    CentreOnParent();
    // Deferred until events are processed, which is once ShowModal has the dialog up.
    CallAfter([this] {
        if (wxWindow* first = FirstFocusable(this))
            first->SetFocus();
    });
    ShowModal();
    return m_nResult;
}

// OK and Cancel carry the wx ids instead of template numbers, so they are looked up apart from the
// rest.
wxWindow* CQuillmereDialog::Control(int number) const {
    if (number == kv::ui::IDOK)
        return FindWindow(wxID_OK);
    if (number == kv::ui::IDCANCEL)
        return FindWindow(wxID_CANCEL);
    return quillmere_res::Control(const_cast<CQuillmereDialog*>(this), number);
}

void CQuillmereDialog::OnOK() {
    EndDialog(kv::ui::IDOK);
}

void CQuillmereDialog::OnCancel() {
    EndDialog(kv::ui::IDCANCEL);
}

namespace {

// Puts control in the template's placeholder of number: templates of a
// language library may not name the program's classes.
template <class T> T* Attach(wxXmlResource* resource, wxWindow* dialog, int number, T* control) {
    const wxString name = wxString::Format("IDC_%d", number);
    // A control that finds no placeholder is destroyed, as it is already a child of the dialog and
    // would otherwise stay on it; callers get null.
    if (resource == nullptr || !resource->AttachUnknownControl(name, control, dialog)) {
        control->Destroy();
        return nullptr;
    }
    control->SetName(name);
    return control;
}

} // namespace

kv::ui::CDlgListCtrl* CQuillmereDialog::AttachList(int number) {
    return Attach(m_pResource.get(), this, number,
                  new kv::ui::CDlgListCtrl(this, wxID_ANY, wxLC_REPORT | wxBORDER_SUNKEN));
}

CDlgCtrlEdit* CQuillmereDialog::AttachEdit(int number, long style) {
    return Attach(m_pResource.get(), this, number,
                  new CDlgCtrlEdit(this, wxID_ANY, wxString(), style));
}

void CQuillmereDialog::EndDialog(int result) {
    // Stored before the modal loop ends, because DoModal returns m_nResult and ignores what
    // ShowModal gives.
    m_nResult = result;
    m_bEnded = true;
    if (IsModal())
        EndModal(result == kv::ui::IDOK ? wxID_OK : wxID_CANCEL);
    else
        Hide();
}

namespace {

// The search resumes behind the inserted text. Turning \n into \r\n would otherwise find the \n
// just written and loop for ever.
std::u16string Replace(std::u16string text, std::u16string_view from, std::u16string_view to) {
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

void CQuillmereDialog::SetField(int number, const std::u16string& text, size_t limit,
                                Breaks breaks) {
    auto* edit = Ctl<wxTextCtrl>(number);
    if (edit == nullptr)
        return;
    // The reference stays valid through SetValue even if a change handler sets other fields, since
    // inserting into a std::map moves no entries.
    Field& f = m_Fields[number];
    f.given = text;
    f.limit = limit;
    f.breaks = breaks;
    // GTK's multi-line edit has no length of its own: the check on reading holds it.
    if (limit > 0 && !edit->IsMultiLine())
        edit->SetMaxLength(static_cast<unsigned long>(limit));
    // SetValue, not ChangeValue: the field's change event runs as for typing.
    // GTK's edits break lines with line feeds only.
    const std::u16string shown =
        breaks == Breaks::kStoredCrLf ? Replace(text, u"\r\n", u"\n") : text;
    edit->SetValue(kv::ui::ShowableWx(kv::ui::ToWxUnits(shown)));
    // Read from the control, not copied from shown, because the control may have altered or cut
    // the text. FieldText compares with this to tell whether the user changed anything.
    f.read_back = edit->GetValue();
}

std::u16string CQuillmereDialog::FieldText(int number) const {
    auto* edit = Ctl<wxTextCtrl>(number);
    if (edit == nullptr)
        return {};
    const wxString now = edit->GetValue();
    const auto it = m_Fields.find(number);
    if (it != m_Fields.end() && now == it->second.read_back)
        return it->second.given;
    std::u16string text = kv::ui::FromWxUnits(now);
    // Breaks are first brought to \n and then widened, so an existing \r\n does not become \r\r\n.
    if (it != m_Fields.end() && it->second.breaks == Breaks::kStoredCrLf)
        text = Replace(Replace(text, u"\r\n", u"\n"), u"\n", u"\r\n");
    return text;
}

// out is filled even when the result is false. An untouched text is measured too, in its given
// form, so a stored text that is too long is refused as well.
bool CQuillmereDialog::ReadField(int number, std::u16string& out) {
    out = FieldText(number);
    const auto it = m_Fields.find(number);
    if (it == m_Fields.end() || it->second.limit == 0)
        return true;
    size_t units = out.size();
    // "ab", a line feed and "cd" are 5 units but count as 6. With kStoredCrLf the text already
    // holds two units for each break, so nothing is added.
    if (it->second.breaks == Breaks::kLfCountsTwo)
        units += size_t(std::count(out.begin(), out.end(), u'\n'));
    if (units <= it->second.limit)
        return true;
    const std::u16string pattern = AdrLoadString(dlg_string::kTooLong);
    std::u16string text = pattern;
    const size_t at = text.find(u"%1");
    if (at != std::u16string::npos) {
        const std::string n = std::to_string(it->second.limit);
        text.replace(at, 2, std::u16string(n.begin(), n.end()));
    }
    Box(dlg_string::kTooLong, text, kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
    FailField(number);
    return false;
}

void CQuillmereDialog::SwitchIdEdit(int specify_id, int id_edit, const std::u16string& initial,
                                    size_t limit) {
    auto* check = Ctl<wxCheckBox>(specify_id);
    auto* id = Ctl<wxTextCtrl>(id_edit);
    if (check == nullptr || id == nullptr)
        return;
    if (check->GetValue()) {
        id->Enable();
    } else {
        // Clearing the box goes through SetField, so the typed ID is dropped, the change event
        // runs and FieldText returns initial again.
        SetField(id_edit, initial, limit);
        id->Disable();
    }
}

void CQuillmereDialog::FailField(int number) {
    if (auto* edit = Ctl<wxTextCtrl>(number)) {
        edit->SetFocus();
        edit->SelectAll();
        edit->ShowPosition(edit->GetLastPosition());
    }
}

// Collects the names first, so two empty fields give one box with two names, in the order the
// caller listed them.
bool CQuillmereDialog::AllFilledIn(std::initializer_list<Required> fields) {
    std::u16string missing;
    for (const Required& f : fields)
        if (f.empty)
            missing += AdrLoadString(f.name) + f.end;
    if (missing.empty())
        return true;
    Box(dlg_string::kFillIn, AdrLoadString(dlg_string::kFillIn) + missing, kv::ui::MB_OK);
    return false;
}

bool CQuillmereDialog::IdInRange(int id, int highest, int edit) {
    if (id >= 1 && id <= highest)
        return true;
    // The box comes before FailField, so the focus is set on the edit after the box has closed.
    ShowIdRangeMessage(this, highest);
    FailField(edit);
    return false;
}

bool CQuillmereDialog::CharsAllowed(const std::u16string& text, uint32_t name, int edit,
                                    const InputRule& rule) {
    if (CheckInputChars(text, rule.extra, rule.kind))
        return true;
    ShowInvalidCharMessage(this, name, rule.hint);
    FailField(edit);
    return false;
}

int CQuillmereDialog::Box(uint32_t message_id, const std::u16string& text, uint32_t style) {
    return DoMessageBox(this, message_id, text, style);
}

int CQuillmereDialog::Box(uint32_t message_id, uint32_t style) {
    return Box(message_id, AdrLoadString(message_id), style);
}

void CQuillmereDialog::SetBigIcon(uint32_t icon) {
    // Icon 0 leaves the window's icon as it is.
    if (icon != 0)
        SetIcon(quillmere_res::AppIcon(icon));
}

void CQuillmereDialog::OnHelp(wxCommandEvent&) {
    kv::ui::ShowHelp({true, HelpBook(), kv::ui::HH_HELP_CONTEXT, m_nHelpContext});
}
