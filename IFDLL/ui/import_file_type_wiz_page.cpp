/*
 * Asks where the records come from and, for sources read from a file, which file. OnInitDialog
 * must run first, because the other methods use the control pointers it sets. On each showing
 * OnSetActive loads the wizard's source and path into the controls. The event handlers then change
 * only the controls and kind_, and OnKillActive copies the choice back to the wizard and decides
 * whether the page may be left.
 */
#include "IFDLL/ui/import_file_type_wiz_page.h"

#include <sys/stat.h>
#include <wx/button.h>
#include <wx/filedlg.h>

#include "IFDLL/csv_import.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/mapi_x_ctrl.h"
#include "IFDLL/ui/l10n_dialog.h"
#include "IFDLL/ui/wx_text.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr uint32_t kNoFileMessage = 60;
constexpr uint32_t kBadCsvMessage = 63;

// Whatever exists and is not a directory passes; an empty path or a failed stat gives false.
bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// "A (*.a)|*.a|All Files (*.*)|*.*||" in the form the file dialog takes.
wxString Filter(uint32_t id) {
    wxString f = ToWx(LoadLangString(id));
    // The dialog wants plain description and pattern pairs, so all the closing bars go: "A
    // (*.a)|*.a||" becomes "A (*.a)|*.a".
    while (f.EndsWith("|"))
        f.RemoveLast();
    return f;
}

} // namespace

CImportFileTypeWizPage::CImportFileTypeWizPage(CImportWizard* wizard)
    : CImportWizPage(wizard, 104, 100006) {}

bool CImportFileTypeWizPage::OnInitDialog() {
    CImportWizPage::OnInitDialog();
    sources_ = Control<wxListBox>(this, 1037);
    default_wab_ = Control<wxCheckBox>(this, 1020);
    edit_ = new EDropEdit(this, wxID_ANY);
    resource()->AttachUnknownControl("IDC_1021", edit_, this);
    edit_->SetName("IDC_1021");
    sources_->Bind(wxEVT_LISTBOX, &CImportFileTypeWizPage::OnSourceChanged, this);
    default_wab_->Bind(wxEVT_CHECKBOX, &CImportFileTypeWizPage::OnDefaultWab, this);
    FindControl(this, 1022)->Bind(wxEVT_BUTTON, &CImportFileTypeWizPage::OnBrowse, this);
    return true;
}

// The kind comes from the row's client data, not from its position or text. With no row selected,
// the last recorded kind_ stands in.
int32_t CImportFileTypeWizPage::SelectedKind() const {
    const int sel = sources_->GetSelection();
    if (sel == wxNOT_FOUND)
        return kind_;
    return int32_t(reinterpret_cast<intptr_t>(sources_->GetClientData(unsigned(sel))));
}

bool CImportFileTypeWizPage::OnSetActive() {
    CImportWizard& w = wizard();
    if (first_activation_) {
        // The rows are added once; filling the list again on a later visit would double them.
        first_activation_ = false;
        sources_->Append(ToWx(LoadLangString(53)), reinterpret_cast<void*>(intptr_t(0)));
        sources_->Append(ToWx(LoadLangString(54)), reinterpret_cast<void*>(intptr_t(1)));
        if (MapiAvailable())
            sources_->Append(ToWx(LoadLangString(55)), reinterpret_cast<void*>(intptr_t(2)));
    }
    // Row 0 stays chosen when no row carries the wizard's source, for example source_kind 2 while
    // the MAPI row is absent.
    int select = 0;
    for (unsigned i = 0; i < sources_->GetCount(); ++i)
        if (reinterpret_cast<intptr_t>(sources_->GetClientData(i)) == w.source_kind)
            select = int(i);
    sources_->SetSelection(select);
    // SetSelection raises no wxEVT_LISTBOX, so kind_ must be brought up to date by hand.
    kind_ = SelectedKind();
    edit_->ChangeValue(ToWx(w.path));
    EnableControls();
    return true;
}

void CImportFileTypeWizPage::EnableControls() {
    const int32_t kind = SelectedKind();
    // A path counts for CSV and for WAB with the default box clear. MAPI and the default address
    // book take none.
    const bool files = kind == kSourceCsv || (kind == kSourceWab && !default_wab_->GetValue());
    default_wab_->Enable(kind == kSourceWab);
    for (wxWindow* w :
         {FindControl(this, 1023), static_cast<wxWindow*>(edit_), FindControl(this, 1022)})
        w->Enable(files);
}

void CImportFileTypeWizPage::OnSourceChanged(wxCommandEvent&) {
    const int32_t kind = SelectedKind();
    // Choosing the same row again keeps the path; a real change of kind drops it, since it named a
    // file of the other kind.
    if (kind != kind_) {
        edit_->ChangeValue(wxString());
        kind_ = kind;
    }
    EnableControls();
}

void CImportFileTypeWizPage::OnDefaultWab(wxCommandEvent&) {
    // Ticking or clearing the box both empty the path, so the default address book reaches the
    // wizard with an empty path.
    edit_->ChangeValue(wxString());
    EnableControls();
}

void CImportFileTypeWizPage::OnBrowse(wxCommandEvent&) {
    const int32_t kind = SelectedKind();
    uint32_t filter = 0, ext = 0;
    if (kind == kSourceCsv) {
        filter = 56;
        ext = 58;
    } else if (kind == kSourceWab && !default_wab_->GetValue()) {
        filter = 57;
        ext = 59;
    } else {
        return;
    }
    wxFileDialog dialog(this, wxString(), wxString(), edit_->GetValue(), Filter(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    (void)ext; // the open dialog takes the extension from the filter
    if (dialog.ShowModal() == wxID_OK)
        edit_->ChangeValue(dialog.GetPath());
}

bool CImportFileTypeWizPage::OnKillActive() {
    CImportWizard& w = wizard();
    // Stored before the checks, so the wizard holds the new path and source even when the page
    // refuses to close.
    w.path = FromWx(edit_->GetValue());
    w.source_kind = SelectedKind();
    const bool file =
        w.source_kind == kSourceCsv || (w.source_kind == kSourceWab && !default_wab_->GetValue());
    const std::string path = Utf16ToUtf8(w.path);
    if (file && !IsPlainFile(path)) {
        LangMessageBox(kNoFileMessage, kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
        return false;
    }
    if (w.source_kind == kSourceCsv) {
        std::vector<std::u16string> fields;
        // The first line is read only as a test of the file; the fields are dropped here.
        if (ReadCsvFirstLine(path, fields) != 0) {
            LangMessageBox(kBadCsvMessage, kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
            return false;
        }
    }
    return true;
}

} // namespace yarnstok
